/*
 * Turns the outcome of a transfer into German text: the reason for a single file, the closing
 * message, sizes and durations. An errno becomes a few words in errorText, problemText puts them
 * in brackets behind a reason, failureLine adds the source and the target, and a MessageBuilder
 * collects such lines under headlines. The closing message is built in a fixed order: how a cancel
 * ended, folders that could not be made, files and folders not transferred, originals kept or
 * copies not yet saved, notes. The builder lives for one call, so nothing is remembered between
 * messages.
 */
#include "transfer/TransferReport.h"

#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace TransferReport {

namespace {

// Only a few lines in the message itself; the details hold them all.
constexpr int LinesShown = 15;

} // namespace

// Codes that mean the same to the user share one wording. The empty result for 0 is a rule
// withError relies on: it then leaves out the brackets.
QString errorText(int error)
{
    switch (error) {
    case 0:
        return {};
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler");
    case ENOSPC:
#ifdef EDQUOT
    // Not every platform defines EDQUOT, hence the guard. A used-up quota reads like a full drive.
    case EDQUOT:
#endif
        return QStringLiteral("kein Platz mehr");
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert");
    case EROFS:
        return QStringLiteral("nur lesbar");
    case ENOENT:
        return QStringLiteral("nicht vorhanden");
    case ENOTDIR:
        return QStringLiteral("kein Ordner");
    case ENOTCONN:
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        return QStringLiteral("Laufwerk nicht mehr verbunden");
    case ENAMETOOLONG:
        return QStringLiteral("Name zu lang");
    case EBUSY:
        return QStringLiteral("von einem anderen Programm geöffnet");
    case EINVAL:
    case EILSEQ:
        return QStringLiteral("Name nicht erlaubt");
    default:
        // strerror answers in the system's language and 8-bit encoding, and may reuse its buffer
        // on the next call, so the text is converted and copied at once.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

namespace {

// Problems of the destination: where files go to several folders, the
// message names the folder too.
bool concernsFolder(TransferProblem problem)
{
    // A problem not listed here counts as one of the destination, so a newly added value gets its
    // folder named unless it is put among these cases.
    switch (problem) {
    case TransferProblem::SourceMissing:
    case TransferProblem::SourceUnreadable:
    case TransferProblem::SourceChanged:
    case TransferProblem::NotAFile:
    case TransferProblem::Folder:
    case TransferProblem::OriginalKept:
    case TransferProblem::Cancelled:
        return false;
    default:
        return true;
    }
}

QString withError(const QString& text, int error)
{
    // EIO behind "Schreibfehler im Ziel" gives "Schreibfehler im Ziel (Ein-/Ausgabefehler)"; an
    // error of 0 gives the bare text.
    const QString detail = errorText(error);
    return detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + u')';
}

// "…/IMG_0001.JPG: Ziel 2: Ziel ist voll" where a transfer has two targets.
QString failureLine(const TransferFailure& failure)
{
    // Target 0 stands for no particular target and gets no prefix.
    const QString target = failure.target > 0 ? QStringLiteral("Ziel %1: ").arg(failure.target) : QString();
    QString line =
        failure.source + QStringLiteral(": ") + target + problemText(failure.problem, failure.error);
    if (!failure.folder.isEmpty() && concernsFolder(failure.problem))
        line += QStringLiteral(" – Zielordner ") + failure.folder;
    return line;
}

// A file that failed at both targets is one file.
qsizetype fileCount(const QList<const TransferFailure*>& failures)
{
    // Only neighbours are compared, so the two failures of one file must follow each other in the
    // list. Entries with index 4 at target 1, index 4 at target 2 and index 7 at target 2 count as
    // two files. An entry with target 0 is never merged with its neighbour.
    qsizetype count = 0;
    for (qsizetype i = 0; i < failures.size(); ++i) {
        const TransferFailure& a = *failures[i];
        const bool sameFile = i > 0 && a.target > 0 && failures[i - 1]->target > 0 &&
                              failures[i - 1]->index == a.index && failures[i - 1]->source == a.source;
        if (!sameFile)
            ++count;
    }
    return count;
}

} // namespace

QString problemText(TransferProblem problem, int error)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // value left out here. Other, and a value that matches no case, end at the general "Fehler"
    // below.
    switch (problem) {
    case TransferProblem::SourceMissing:
        return QStringLiteral("Quelldatei nicht gefunden");
    case TransferProblem::SourceUnreadable:
        return withError(QStringLiteral("Quelldatei nicht lesbar"), error);
    case TransferProblem::SourceChanged:
        return QStringLiteral("Quelldatei wurde während der Übertragung verändert");
    case TransferProblem::SourceReplaced:
        return QStringLiteral("Quelldatei wurde seit der Suche ersetzt");
    case TransferProblem::NotAFile:
        return QStringLiteral("keine Datei");
    case TransferProblem::Folder:
        return QStringLiteral("Ordner werden nicht übertragen");
    case TransferProblem::SameNameTwice:
        return QStringLiteral("gleicher Name zweimal in dieser Übertragung");
    case TransferProblem::SameFile:
        return QStringLiteral("Quelle und Ziel sind dieselbe Datei");
    case TransferProblem::DestinationFolder:
        return withError(QStringLiteral("Zielordner kann nicht angelegt werden"), error);
    case TransferProblem::DestinationIsFolder:
        return QStringLiteral("im Ziel gibt es einen Ordner dieses Namens");
    case TransferProblem::ExistsDifferent:
        return QStringLiteral("im Zielordner liegt schon eine andere Datei dieses Namens");
    case TransferProblem::DestinationFull:
        return QStringLiteral("Ziel ist voll");
    case TransferProblem::FileTooLarge:
        return QStringLiteral("Datei zu groß für das Ziellaufwerk");
    case TransferProblem::NoPermission:
        // EACCES and EPERM would only say the same again in brackets, so they are passed on as 0.
        // Another code still helps: EROFS gives "keine Berechtigung (nur lesbar)".
        return withError(QStringLiteral("keine Berechtigung"), error == EACCES || error == EPERM ? 0 : error);
    case TransferProblem::NameNotAllowed:
        return QStringLiteral("Name im Ziel nicht erlaubt");
    case TransferProblem::WriteFailed:
        return withError(QStringLiteral("Schreibfehler im Ziel"), error);
    case TransferProblem::CopyDiffers:
        return QStringLiteral("Kopie weicht vom Original ab");
    case TransferProblem::OriginalKept:
        return withError(QStringLiteral("kopiert, aber das Original konnte nicht gelöscht werden"), error);
    case TransferProblem::Cancelled:
        return QStringLiteral("abgebrochen");
    case TransferProblem::SameDestination:
        return QStringLiteral("derselbe Ordner wie Ziel 1");
    case TransferProblem::TimeNotSet:
        return QStringLiteral("Änderungszeit konnte im Ziel nicht gesetzt werden");
    case TransferProblem::Other:
        break;
    }
    return withError(QStringLiteral("Fehler"), error);
}

namespace {

// The verb "wurde" or "wurden" is part of the result so that it agrees with the number; callers
// add only what follows it. Zero takes the plural.
QString fileCountText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 Datei wurde") : QStringLiteral("%1 Dateien wurden").arg(count);
}

// Adds the lines of failures under a headline: each to the details, the
// first few to the text too.
class MessageBuilder
{
public:
    // A paragraph does not count towards LinesShown. In the text a blank line sets it apart, in
    // the details it is one line like the others.
    void paragraph(const QString& text)
    {
        if (!m_message.text.isEmpty())
            m_message.text += QStringLiteral("\n\n");
        m_message.text += text;
        m_message.details += text + u'\n';
    }

    // saidAbove: the failures said once above the list (a destination folder
    // that could not be made), whose files are listed by name alone.
    void section(const QList<const TransferFailure*>& list, const QString& headline,
                 const std::function<bool(const TransferFailure&)>& saidAbove = {})
    {
        // An empty list leaves no headline behind, so callers can pass their lists without
        // checking them first.
        if (list.isEmpty())
            return;
        if (!m_message.text.isEmpty())
            m_message.text += QStringLiteral("\n\n");
        // The headline goes to the text only; the details hold just the lines. Its line break and
        // the one before each line together make a blank line under the headline.
        m_message.text += headline + u'\n';
        for (const TransferFailure* failure : list) {
            const QString line = saidAbove && saidAbove(*failure) ? failure->source : failureLine(*failure);
            m_message.details += line + u'\n';
            // The limit holds for the whole message, not for each section: with 12 files and then
            // 5 folders, all 12 files and 3 folders are shown, and finish() speaks of 2 more.
            if (m_shown < LinesShown) {
                m_message.text += u'\n' + line;
                ++m_shown;
            }
            ++m_listed;
        }
    }

    // To be called once, after the last section: the count of lines left out belongs at the very
    // end, and a second call would add it again.
    Message finish()
    {
        if (m_listed > m_shown)
            m_message.text += QStringLiteral("\n… und %1 weitere (siehe Details)").arg(m_listed - m_shown);
        return m_message;
    }

private:
    Message m_message;
    qsizetype m_shown = 0;
    qsizetype m_listed = 0;
};

// copied: the verb is "kopiert"; where only the second target failed, the
// headline says so, the first has every file.
void failureSections(MessageBuilder& builder, const QList<TransferFailure>& failures, const QString& verb,
                     bool copied, const std::function<bool(const TransferFailure&)>& saidAbove = {})
{
    // The pointers lead into the caller's list, which must outlive this call. Folders get a
    // section of their own because their headline uses another noun.
    QList<const TransferFailure*> files, folders;
    for (const TransferFailure& failure : failures)
        (failure.problem == TransferProblem::Folder ? folders : files).append(&failure);
    // One failure at target 0 or 1 is enough for the general headline. With no files at all the
    // test is true as well, but then section() drops the headline.
    const bool secondOnly = copied && std::all_of(files.cbegin(), files.cend(),
                                                  [](const TransferFailure* f) { return f->target == 2; });
    builder.section(
        files,
        secondOnly
            ? QStringLiteral("%1 nicht auf das zweite Ziel kopiert:").arg(fileCountText(fileCount(files)))
            : QStringLiteral("%1 nicht %2:").arg(fileCountText(fileCount(files)), verb),
        saidAbove);
    const qsizetype folderCount = fileCount(folders);
    builder.section(folders, folderCount == 1
                                 ? QStringLiteral("1 Ordner wurde nicht %1:").arg(verb)
                                 : QStringLiteral("%1 Ordner wurden nicht %2:").arg(folderCount).arg(verb));
}

} // namespace

Message failureMessage(const QList<TransferFailure>& failures, bool move)
{
    MessageBuilder builder;
    // Unlike the closing message, this one lists folders even where files went through.
    failureSections(builder, failures, move ? QStringLiteral("verschoben") : QStringLiteral("kopiert"),
                    !move);
    return builder.finish();
}

namespace {

// A folder (listed by the extension "*") is no file that failed: it is
// mentioned only beside a file that failed, or when nothing but folders was
// listed. Where every file went through, the transfer says nothing of it.
QList<TransferFailure> reportedFailures(const TransferResult& result)
{
    const bool fileFailed =
        std::any_of(result.failures.cbegin(), result.failures.cend(),
                    [](const TransferFailure& f) { return f.problem != TransferProblem::Folder; });
    // Three files transferred and one folder listed: nothing is reported. No file transferred and
    // one folder listed: the folder is reported. A cancelled file counts as a failed one here, so
    // it brings the folders along.
    if (fileFailed || result.transferred == 0)
        return result.failures;
    return {};
}

} // namespace

Message closingMessage(const TransferResult& result, bool move, bool cancelRequested)
{
    MessageBuilder builder;
    // A move whose originals were kept has done no more than copy, so all texts below say
    // "kopiert".
    const bool moved = move && !result.originalsKept;
    const QString verb = moved ? QStringLiteral("verschoben") : QStringLiteral("kopiert");
    if (result.cancelled) {
        // Only entries marked as cancelled are counted; files that failed for another reason show
        // up in the list further down.
        const auto notDone =
            std::count_if(result.failures.cbegin(), result.failures.cend(),
                          [](const TransferFailure& f) { return f.problem == TransferProblem::Cancelled; });
        builder.paragraph(QStringLiteral("%1 %2; %3 nicht (abgebrochen)")
                              .arg(fileCountText(result.transferred), verb)
                              .arg(notDone));
    } else if (cancelRequested) {
        // Reached only when the result itself is not cancelled, that is, when the wish to cancel
        // stopped nothing. Only an empty failure list allows the claim that every file went
        // through.
        builder.paragraph(result.failures.isEmpty()
                              ? QStringLiteral("Abbrechen kam zu spät: alle Dateien wurden übertragen.")
                              : QStringLiteral("Abbrechen kam zu spät: die Übertragung war schon am Ende."));
    }
    const bool refused = !result.refusedFolder.isEmpty();
    if (refused) {
        // Folder and character are filled in by a single arg call. With two calls, a folder name
        // that contains "%2" would itself be filled in by the second.
        builder.paragraph(
            result.refusedCharacter.isEmpty()
                ? QStringLiteral("Zielordner „%1“ kann nicht angelegt werden: der Name ist auf diesem "
                                 "Laufwerk nicht erlaubt.")
                      .arg(result.refusedFolder)
                : QStringLiteral(
                      "Zielordner „%1“ kann nicht angelegt werden: das Zeichen „%2“ ist auf diesem "
                      "Laufwerk nicht erlaubt.")
                      .arg(result.refusedFolder, result.refusedCharacter));
    }
    for (const FolderFailure& folder : result.foldersNotMade) {
        // EINVAL is the refused name already explained above, so it is not said twice. A folder
        // that failed for another reason, such as ENOSPC, still gets its paragraph.
        if (!(refused && folder.error == EINVAL))
            builder.paragraph(
                withError(QStringLiteral("Zielordner „%1“ kann nicht angelegt werden").arg(folder.folder),
                          folder.error) +
                u'.');
    }
    // A folder said once above is not said again for each of its files.
    const bool saidOnce = refused || !result.foldersNotMade.isEmpty();
    // Only a failure without a particular target, whose folder is empty or among those named
    // above, is shortened to its path. One at target 1 or 2 keeps its full line, since the path
    // alone would not say which target failed.
    const auto saidAbove = [&](const TransferFailure& failure) {
        return saidOnce && failure.problem == TransferProblem::DestinationFolder && failure.target == 0 &&
               (failure.folder.isEmpty() ||
                std::any_of(result.foldersNotMade.cbegin(), result.foldersNotMade.cend(),
                            [&](const FolderFailure& f) { return f.folder == failure.folder; }));
    };
    // The list from reportedFailures is a temporary that lives until this call returns. The
    // builder keeps finished strings, not pointers, so nothing refers to it afterwards.
    failureSections(builder, reportedFailures(result), verb, !moved, saidAbove);
    // At most one of the two paragraphs appears, and kept originals come first. The second is for
    // plain copies only.
    if (result.originalsKept)
        builder.paragraph(
            QStringLiteral("Originale wurden behalten: das Ziellaufwerk speichert erst beim Auswerfen."));
    else if (result.savedOnEject && !move)
        builder.paragraph(
            QStringLiteral("Kopien noch nicht gespeichert: das Ziellaufwerk speichert erst beim "
                           "Auswerfen: vor dem Abziehen auswerfen."));
    // Notes use the same line format as failures but concern files that were transferred. The
    // pointers lead into result.notes, which outlives the builder. Each entry counts as one file
    // in the headline.
    builder.section(
        [&] {
            QList<const TransferFailure*> notes;
            for (const TransferFailure& note : result.notes)
                notes.append(&note);
            return notes;
        }(),
        QStringLiteral("%1 %2, mit einem Hinweis:").arg(fileCountText(result.notes.size()), verb));
    return builder.finish();
}

void addParagraphs(Message& message, const QStringList& paragraphs)
{
    // Works on a finished message, so the paragraphs come after the count of lines left out. With
    // an empty text no blank line is put first, so this can also begin a message.
    for (const QString& paragraph : paragraphs) {
        if (!message.text.isEmpty())
            message.text += QStringLiteral("\n\n");
        message.text += paragraph;
        message.details += paragraph + u'\n';
    }
}

QString formatBytes(qint64 bytes)
{
    // A fixed German locale gives the decimal comma whatever the system is set to.
    const QLocale german(QLocale::German, QLocale::Germany);
    if (bytes < 1024)
        return QStringLiteral("%1 Bytes").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // 1572864 bytes start as 1536 KB; one more division gives 1.5 and unit 1, printed as "1,5 MB".
    // The bound of 3 keeps the index inside the table, so anything larger stays in TB.
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return german.toString(value, 'f', 1) + u' ' + QLatin1String(units[unit]);
}

QString formatDuration(qint64 seconds)
{
    // A negative duration, as after a clock was set back, is shown as "0:00".
    if (seconds < 0)
        seconds = 0;
    const qint64 h = seconds / 3600;
    // 3725 seconds are 62 whole minutes; the remainder by 60 leaves 2 beside the 1 hour, and with
    // 5 seconds the result is "1:02:05". Without hours the minutes are not padded: 65 seconds give
    // "1:05".
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace TransferReport
