#include "history/ChecksumList.h"

#include "platform/FileNames.h"
#include "transfer/FileDescriptor.h"
#include "transfer/FolderLock.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferReport.h"
#include "transfer/TransferRules.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>

namespace fsc = FileSystemCalls;

namespace {
// On long transfers the list is brought up to date this often.
constexpr qint64 WriteEveryMs = 5000;
// How long the end of a transfer waits for another import to write the same
// list; meanwhile only a free lock is taken.
constexpr std::chrono::milliseconds LockWait(30000);

// Why the list could not be written, for the reason's part of the message.
QString writeError(int error)
{
    return TransferReport::problemText(TransferRules::problemFor(error, TransferRules::Side::Destination),
                                       error);
}

// The whole of an open file; false when a read fails.
bool readWhole(int fd, QByteArray& text)
{
    char buffer[65536];
    for (fsc::Offset offset = 0;;) {
        const ssize_t n = fsc::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text.append(buffer, n);
        offset += n;
    }
}

bool writeWhole(int fd, const QByteArray& text)
{
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t n = fsc::pwrite(fd, text.constData() + done, size_t(text.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

ChecksumList::ChecksumList() : ChecksumList(LockWait) {}

ChecksumList::ChecksumList(std::chrono::milliseconds lockWait) : m_lockWait(lockWait) {}

QByteArray ChecksumList::line(const TransferredFile& file)
{
    // The name's own bytes, also where they are no UTF-8 (old cameras):
    // the tool opens the file by them.
    QByteArray name = FileNames::encode(file.name);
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
        writeAll(std::chrono::milliseconds(0));
}

void ChecksumList::finished()
{
    writeAll(m_lockWait);
}

QStringList ChecksumList::problems() const
{
    QStringList problems;
    for (const Folder& list : m_folders) {
        if (!list.problem.isEmpty())
            problems.append(list.problem);
    }
    problems.sort();
    return problems;
}

void ChecksumList::writeAll(std::chrono::milliseconds lockWait)
{
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it) {
        Folder& list = it.value();
        if (list.added.isEmpty())
            continue;
        list.problem = write(it.key(), list.added, lockWait);
        if (list.problem.isEmpty())
            list.added.clear();
    }
    m_sinceWrite.restart();
}

QString ChecksumList::write(const QString& folder, const QByteArray& added,
                            std::chrono::milliseconds lockWait)
{
    const QString path = QDir::fromNativeSeparators(folder);
    const QString listPath = QDir(path).filePath(QString::fromLatin1(FileName));
    const auto failed = [&](const QString& reason) {
        return QStringLiteral("Prüfsummenliste „%1“ konnte nicht geschrieben werden: %2")
            .arg(QDir::toNativeSeparators(listPath), reason);
    };
    const Fd dir(
        fsc::openAt(AT_FDCWD, FileNames::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return failed(writeError(errno));
    // Two imports into one folder at once: each reads the list, adds its
    // lines and puts the whole in place; one after the other, so that neither
    // puts back a list without the other's lines. The lock is the one the
    // transfer takes on the folder itself.
    const FolderLock lock(dir.get(), lockWait);
    if (lock.busy())
        return failed(QStringLiteral("ein anderes Programm schreibt sie gerade"));

    // The lines already there stay, each whole; a last line cut off (by a
    // crash of another program) is closed first. A list that cannot be read
    // whole is kept as it is rather than replaced by a part of it.
    QByteArray text;
    {
        const Fd existing(fsc::openAt(dir.get(), FileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!existing.valid() && errno != ENOENT)
            return failed(QStringLiteral("die vorhandene Liste ist nicht lesbar (%1)")
                              .arg(TransferReport::errorText(errno)));
        if (existing.valid() && !readWhole(existing.get(), text))
            return failed(QStringLiteral("die vorhandene Liste ist nicht ganz lesbar (%1)")
                              .arg(TransferReport::errorText(errno)));
    } // closed before it is replaced: Windows replaces no file that is open
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    // A file imported again, already there with the same bytes, is listed once.
    const QList<QByteArray> listed = text.split('\n');
    const QSet<QByteArray> known(listed.begin(), listed.end());
    for (const QByteArray& line : added.split('\n')) {
        if (!line.isEmpty() && !known.contains(line))
            text += line + '\n';
    }

    // Written under a temporary name of the transfer's own kind: held locked
    // while written, and removed by the next transfer into the folder if a
    // crash leaves it behind.
    QByteArray temporary;
    Fd file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temporary = TransferEngine::TemporaryPrefix +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
        file =
            Fd(fsc::openAt(dir.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file.valid() && errno != EEXIST)
            break;
    }
    if (!file.valid())
        return failed(writeError(errno));
    fsc::tryLock(file.get(), LOCK_SH);
    int error = 0;
    bool renamed = false;
    if (!writeWhole(file.get(), text) || fsc::fsync(file.get()) != 0 ||
        !(renamed = fsc::renameAt(dir.get(), temporary.constData(), dir.get(), FileName) == 0))
        error = errno;
    file.reset(); // only now: its lock kept it from another transfer's cleaning
    if (error != 0) {
        fsc::unlinkAt(dir.get(), temporary.constData());
#ifdef Q_OS_WIN
        // The folder took the new list: Windows refuses to replace a list
        // that is read-only or open in a program that does not share it.
        if (!renamed && error == EACCES)
            return failed(QStringLiteral("die vorhandene Liste ist schreibgeschützt oder in einem anderen "
                                         "Programm geöffnet"));
#endif
        return failed(writeError(error));
    }
    // The new name is kept only once the folder is.
    if (fsc::fsync(dir.get()) != 0)
        return failed(writeError(errno));
    return {};
}
