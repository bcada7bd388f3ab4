/*
 * Joins the outcome of a transfer into one message: first what was achieved and where, then the
 * transfer's closing message, then the problems reported beside the files. message() only reads
 * what the constructor and the setters stored, so they must be called before it. Every part goes
 * into the text and the details alike.
 */
#include "transfer/TransferSummary.h"

#include <QDir>

namespace {

QString headline(const TransferResult& result, qint64 seconds)
{
    // Without a transferred file, size and duration would tell nothing and are left out.
    if (result.transferred == 0)
        return QStringLiteral("Keine Datei wurde übertragen.");
    const QString files = result.transferred == 1
                              ? QStringLiteral("1 Datei wurde")
                              : QStringLiteral("%1 Dateien wurden").arg(result.transferred);
    // The limit must match formatDuration, which adds hours from 3600 seconds on: "1:02:05 h", but
    // "12:30 min".
    const QString unit = seconds >= 3600 ? QStringLiteral("h") : QStringLiteral("min");
    return QStringLiteral("%1 übertragen (%2 in %3 %4).")
        .arg(files, TransferReport::formatBytes(result.bytes), TransferReport::formatDuration(seconds), unit);
}

// A folder as the user writes it: without the separator that ends it.
QString shown(const QString& folder)
{
    // cleanPath works with forward slashes, so separators are converted before and after it.
    // "/a/2011/" becomes "/a/2011", while the root keeps its slash.
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(folder)));
}

// "Zielordner: /a/2011" or the folders one a line under the caption.
QString folderLines(const QString& caption, const QStringList& folders)
{
    QStringList names;
    for (const QString& folder : folders)
        names.append(shown(folder));
    if (names.size() == 1)
        return caption + QStringLiteral(": ") + names.first();
    return caption + u':' + u'\n' + names.join(u'\n');
}

bool liesUnder(const QString& folder, const QString& base)
{
    // Without a second target nothing lies under it. An empty base would otherwise turn into the
    // prefix "/" below, which fits every absolute Unix path.
    if (base.trimmed().isEmpty())
        return false;
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    const QString under = QDir::cleanPath(QDir::fromNativeSeparators(base));
    // The slash at the end of the prefix keeps "/a/foto2" from counting as part of "/a/foto". A
    // root already ends with one and must not get a second.
    return path == under || path.startsWith(under.endsWith(u'/') ? under : under + u'/');
}

} // namespace

TransferReport::Message TransferSummary::message() const
{
    QStringList lines{headline(m_result, m_seconds)};
    if (m_result.alreadyThere > 0)
        lines.append(m_result.alreadyThere == 1
                         ? QStringLiteral("1 war schon im Zielordner.")
                         : QStringLiteral("%1 waren schon im Zielordner.").arg(m_result.alreadyThere));
    QStringList first, second;
    for (const QString& folder : m_result.folders)
        (liesUnder(folder, m_secondTarget) ? second : first).append(folder);
    if (!first.isEmpty())
        lines.append(folderLines(QStringLiteral("Zielordner"), first));
    if (!second.isEmpty())
        lines.append(folderLines(QStringLiteral("Zweites Ziel"), second));
    // The checksum list's own trouble is among the problems below.
    if (m_checksumList && m_result.transferred > 0 && m_problems.isEmpty())
        lines.append(QStringLiteral("Prüfsummenliste: Ordavo.xxh128 in jedem Zielordner."));

    TransferReport::Message message;
    TransferReport::addParagraphs(message, lines);
    // What did not go, said as the transfer's own message says it.
    const TransferReport::Message closing =
        TransferReport::closingMessage(m_result, m_move, m_cancelRequested);
    // Not added through addParagraphs, because text and details of the closing message differ. The
    // headline is always there before it, so the blank line never opens the message.
    if (!closing.text.isEmpty()) {
        message.text += QStringLiteral("\n\n") + closing.text;
        message.details += closing.details;
    }
    TransferReport::addParagraphs(message, m_problems);
    return message;
}
