#include "history/ChecksumList.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>

namespace {
// On long transfers the list is brought up to date this often.
constexpr qint64 WriteEveryMs = 5000;
// How long a transfer waits for another import to write the same list.
constexpr int LockWaitMs = 30000;
} // namespace

QByteArray ChecksumList::line(const TransferredFile& file)
{
    QByteArray name = file.name.toUtf8();
    // xxh128sum reads a name up to the end of its line. A name with a line
    // break in it is written as later versions of the tool escape it: the
    // line starts with a backslash, and "\\" and "\n" stand for the two.
    if (!name.contains('\n'))
        return file.hashHex().toLatin1() + "  " + name + '\n';
    name.replace('\\', "\\\\").replace('\n', "\\n");
    return '\\' + file.hashHex().toLatin1() + "  " + name + '\n';
}

void ChecksumList::placed(const TransferredFile& file)
{
    m_folders[file.folder].added += line(file);
    if (!m_sinceWrite.isValid())
        m_sinceWrite.start();
    else if (m_sinceWrite.elapsed() >= WriteEveryMs)
        writeAll();
}

void ChecksumList::finished()
{
    writeAll();
}

void ChecksumList::writeAll()
{
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it)
        write(it.key(), it.value());
    m_sinceWrite.restart();
}

bool ChecksumList::write(const QString& folder, Folder& list)
{
    if (list.added.isEmpty())
        return true;
    const QString path = QDir(QDir::fromNativeSeparators(folder)).filePath(QString::fromLatin1(FileName));
    // Two imports into one folder at once: each reads the list, adds its
    // lines and puts the whole in place; one after the other, so that neither
    // puts back a list without the other's lines. The lock lives outside the
    // archive, which gets no file of it.
    QLockFile lock(QDir::temp().filePath(
        QStringLiteral("Ordavo-%1.lock")
            .arg(QString::fromLatin1(QCryptographicHash::hash(QFileInfo(path).absoluteFilePath().toUtf8(),
                                                              QCryptographicHash::Sha1)
                                         .toHex()))));
    if (!lock.tryLock(LockWaitMs))
        qWarning("Ordavo: %s: the list is kept busy by another program", qUtf8Printable(path));
    // The lines already there stay, each whole; a last line cut off (by a
    // crash of another program) is closed first.
    QByteArray text;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly))
        text = existing.readAll();
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    // A file imported again, already there with the same bytes, is listed once.
    const QList<QByteArray> listed = text.split('\n');
    const QSet<QByteArray> known(listed.begin(), listed.end());
    for (const QByteArray& added : list.added.split('\n')) {
        if (!added.isEmpty() && !known.contains(added))
            text += added + '\n';
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qWarning("Ordavo: %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return false;
    }
    list.added.clear();
    return true;
}
