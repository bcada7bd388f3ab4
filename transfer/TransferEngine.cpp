#include "transfer/TransferEngine.h"

#include "platform/FileNames.h"
#include "transfer/FileSystemCalls.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fsc = FileSystemCalls;

namespace {

// copy_file_range works in chunks of this size so that progress and cancel
// have points to act on.
constexpr size_t RangeChunk = 8u << 20;
// The read/write buffer where the kernel cannot copy by itself.
constexpr size_t BufferSize = 256u << 10;
// Finished copies wait under their temporary names until this much has
// gathered; then one sync makes the whole group durable. Their write-back has
// been started right after writing, so the sync mostly finds it done.
constexpr qint64 GroupBytes = qint64(256) << 20;
constexpr std::size_t GroupFiles = 32;

// A file descriptor that closes itself.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0) {
            const int saved = errno;
            fsc::close(std::exchange(m_fd, -1));
            errno = saved;
        }
    }
    // Closes and passes on close's own result: some filesystems report a
    // late write error only here.
    int close() { return fsc::close(std::exchange(m_fd, -1)); }

private:
    int m_fd = -1;
};

struct FileId
{
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileId&) const = default;
};

FileId idOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return idOf(a) == idOf(b);
}

// The source is still the file that was copied.
bool unchanged(const struct stat& a, const struct stat& b)
{
    return sameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Errors after which the next, plainer way of copying is tried.
bool tryPlainerWay(int error)
{
    switch (error) {
    case EXDEV:
    case ENOSYS:
    case EOPNOTSUPP:
    case EINVAL:
    case EBADF:
    case ETXTBSY:
    case ENOTTY:
    case EPERM:
        return true;
    default:
        return false;
    }
}

enum class Side
{
    Source,
    Destination,
    Either
};

TransferProblem problemFor(int error, Side side)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return TransferProblem::DestinationFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return TransferProblem::NoPermission;
    case ENOENT:
    case ENOTDIR:
        return side == Side::Destination ? TransferProblem::DestinationFolder
                                         : TransferProblem::SourceMissing;
    case EINVAL:
    case ENAMETOOLONG:
    case EILSEQ:
        return side == Side::Source ? TransferProblem::Other : TransferProblem::NameNotAllowed;
    case EISDIR:
        return side == Side::Source ? TransferProblem::NotAFile : TransferProblem::DestinationIsFolder;
    case EIO:
        return side == Side::Source        ? TransferProblem::SourceUnreadable
               : side == Side::Destination ? TransferProblem::WriteFailed
                                           : TransferProblem::Other;
    case ENOTCONN:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case ESHUTDOWN:
        return side == Side::Destination ? TransferProblem::WriteFailed : TransferProblem::SourceUnreadable;
    default:
        return TransferProblem::Other;
    }
}

struct Source
{
    QString path;
    QByteArray bytes;    // the path as the system sees it
    QByteArray name;     // its last part
    struct stat st = {}; // of the file itself, links followed
    bool isLink = false;
    int statError = 0;
};

// A complete copy under its temporary name, not yet durable.
struct Pending
{
    int index;
    QByteArray temporary;
    Fd fd;
    FileId copyId;
    struct stat sourceStat;
    qint64 bytes;
};

// Creates the folder and every missing parent; 0 or an errno.
int makeDirectories(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    if (fsc::mkdirAt(AT_FDCWD, path.constData(), 0777) == 0 || errno == EEXIST)
        return 0;
    if (errno != ENOENT)
        return errno;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0)
        return ENOENT;
    if (const int error = makeDirectories(path.left(slash)))
        return error;
    if (fsc::mkdirAt(AT_FDCWD, path.constData(), 0777) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

// renameat2 with RENAME_NOREPLACE, or the nearest a filesystem without it allows.
int renameNoReplace(int fromDir, const char* from, int toDir, const char* to)
{
    if (fsc::renameAt(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    if (fsc::linkAt(fromDir, from, toDir, to) == 0) {
        fsc::unlinkAt(fromDir, from);
        return 0;
    }
    if (errno == EEXIST)
        return -1;
    // No hard links either (FAT): look, then rename.
    struct stat st;
    if (fsc::statAt(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return fsc::renameAt(fromDir, from, toDir, to, 0);
}

class Run
{
public:
    Run(TransferEngine::Mode mode, const QStringList& sources, const QString& destinationDir,
        const TransferEngine::ProgressCallback& progress, const std::atomic<bool>* cancel)
        : m_move(mode == TransferEngine::Mode::Move), m_destination(FileNames::encode(destinationDir)),
          m_progressCallback(progress), m_cancel(cancel)
    {
        m_sources.reserve(sources.size());
        for (const QString& path : sources)
            m_sources.push_back(scan(path));
        m_progress.filesTotal = int(m_sources.size());
    }

    TransferResult execute()
    {
        if (!openDestination())
            return finish();
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            if (cancelled()) {
                m_result.cancelled = true;
                fail(int(i), TransferProblem::Cancelled);
                continue;
            }
            const qint64 bytesBefore = m_progress.bytesDone;
            m_progress.currentFile = m_sources[i].path;
            report();
            transferOne(int(i));
            ++m_progress.filesDone;
            m_progress.bytesDone = bytesBefore + fileSize(m_sources[i]);
            report();
            maybeCommit();
        }
        commit(m_pending.size());
        return finish();
    }

private:
    static qint64 fileSize(const Source& source)
    {
        return source.statError == 0 && S_ISREG(source.st.st_mode) ? qint64(source.st.st_size) : 0;
    }

    Source scan(const QString& path)
    {
        Source source;
        source.path = path;
        source.bytes = FileNames::encode(path);
        source.name = source.bytes.mid(source.bytes.lastIndexOf('/') + 1);
        if (fsc::statAt(AT_FDCWD, source.bytes.constData(), &source.st, AT_SYMLINK_NOFOLLOW) != 0) {
            source.statError = errno;
        } else if (S_ISLNK(source.st.st_mode)) {
            source.isLink = true;
            if (fsc::statAt(AT_FDCWD, source.bytes.constData(), &source.st, 0) != 0)
                source.statError = errno;
        }
        m_progress.bytesTotal += fileSize(source);
        return source;
    }

    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    void report()
    {
        if (m_progressCallback)
            m_progressCallback(m_progress);
    }

    void fail(int index, TransferProblem problem, int error = 0)
    {
        m_result.failures.append({index, m_sources[std::size_t(index)].path, problem, error});
    }

    TransferResult finish()
    {
        std::stable_sort(
            m_result.failures.begin(), m_result.failures.end(),
            [](const TransferFailure& a, const TransferFailure& b) { return a.index < b.index; });
        return std::move(m_result);
    }

    bool openDestination()
    {
        int error = makeDirectories(m_destination);
        if (error == 0) {
            m_dir = Fd(fsc::openAt(AT_FDCWD, m_destination.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat st;
            if (!m_dir.valid() || fsc::fstat(m_dir.get(), &st) != 0)
                error = errno;
            else
                m_destinationDevice = st.st_dev;
        }
        if (error == 0)
            return true;
        for (std::size_t i = 0; i < m_sources.size(); ++i)
            fail(int(i), TransferProblem::DestinationFolder, error);
        return false;
    }

    void transferOne(int index)
    {
        const Source& source = m_sources[std::size_t(index)];
        if (source.statError != 0)
            return fail(index, problemFor(source.statError, Side::Source), source.statError);
        if (!S_ISREG(source.st.st_mode) || source.name.isEmpty())
            return fail(index, TransferProblem::NotAFile);
        if (m_reserved.count(source.name))
            return fail(index, TransferProblem::SameNameTwice);

        // A move within one filesystem is a rename. Most names are new in the
        // folder, and a rename that may not replace needs no look beforehand:
        // it cannot hit the source itself or a file of this transfer.
        bool rename = m_move && !source.isLink && source.st.st_dev == m_destinationDevice;
        if (rename) {
            if (renameNoReplace(AT_FDCWD, source.bytes.constData(), m_dir.get(), source.name.constData()) ==
                0)
                return renamed(index);
            if (errno == EXDEV) // another mount of the same filesystem: copy instead
                rename = false;
            else if (errno != EEXIST)
                return fail(index, problemFor(errno, Side::Either), errno);
        }

        struct stat there;
        if (fsc::statAt(m_dir.get(), source.name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            if (sameFile(there, source.st))
                return fail(index, TransferProblem::SameFile);
            if (m_written.count(idOf(there)))
                return fail(index, TransferProblem::SameNameTwice);
            if (S_ISDIR(there.st_mode))
                return fail(index, TransferProblem::DestinationIsFolder);
        } else if (errno != ENOENT) {
            const int error = errno;
            return fail(index, problemFor(error, Side::Destination), error);
        }

        if (rename) {
            int error = 0;
            switch (place(AT_FDCWD, source.bytes, source.name, error)) {
            case Placed::Done:
                return renamed(index);
            case Placed::OursThere:
                return fail(index, TransferProblem::SameNameTwice);
            case Placed::Failed:
                if (error != EXDEV)
                    return fail(index, problemFor(error, Side::Either), error);
            }
        }
        copy(index);
    }

    void renamed(int index)
    {
        const Source& source = m_sources[std::size_t(index)];
        m_written.insert(idOf(source.st));
        m_reserved.insert(source.name);
        ++m_result.transferred;
    }

    enum class Placed
    {
        Done,
        OursThere,
        Failed
    };

    // Gives a file its name in the destination. A same-named file that was
    // there before is replaced in one step; one that this transfer put there
    // is never replaced.
    Placed place(int fromDir, const QByteArray& from, const QByteArray& name, int& error)
    {
        struct stat there;
        bool exists = fsc::statAt(m_dir.get(), name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && m_written.count(idOf(there)))
            return Placed::OursThere;
        if (!exists) {
            if (renameNoReplace(fromDir, from.constData(), m_dir.get(), name.constData()) == 0)
                return Placed::Done;
            if (errno != EEXIST) {
                error = errno;
                return Placed::Failed;
            }
            // Another spelling of a name on a filesystem that ignores case.
            exists = fsc::statAt(m_dir.get(), name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0;
            if (exists && m_written.count(idOf(there)))
                return Placed::OursThere;
        }
        if (fsc::renameAt(fromDir, from.constData(), m_dir.get(), name.constData(), 0) == 0)
            return Placed::Done;
        error = errno;
        return Placed::Failed;
    }

    Fd createTemporary(QByteArray& name, int& error)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            name = TransferEngine::TemporaryPrefix +
                   QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
            const int fd =
                fsc::openAt(m_dir.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0)
                return Fd(fd);
            if (errno != EEXIST)
                break;
        }
        error = errno;
        return Fd();
    }

    void removeTemporary(Fd& fd, const QByteArray& name)
    {
        fd.reset();
        fsc::unlinkAt(m_dir.get(), name.constData());
    }

    void copy(int index)
    {
        const Source& source = m_sources[std::size_t(index)];
        Fd in(fsc::openAt(AT_FDCWD, source.bytes.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        struct stat before;
        if (!in.valid() || fsc::fstat(in.get(), &before) != 0) {
            const int error = errno;
            return fail(index, problemFor(error, Side::Source), error);
        }
        if (!S_ISREG(before.st_mode))
            return fail(index, TransferProblem::NotAFile);

        QByteArray temporary;
        int error = 0;
        Fd out = createTemporary(temporary, error);
        if (!out.valid())
            return fail(index, problemFor(error, Side::Destination), error);
        struct stat copyStat;
        if (fsc::fstat(out.get(), &copyStat) != 0) {
            error = errno;
            removeTemporary(out, temporary);
            return fail(index, problemFor(error, Side::Destination), error);
        }

        Side side = Side::Either;
        off_t copied = 0;
        const Copied outcome = copyData(in.get(), out.get(), before, copied, error, side);
        if (outcome != Copied::Complete) {
            removeTemporary(out, temporary);
            if (outcome == Copied::Cancelled) {
                m_result.cancelled = true;
                return fail(index, TransferProblem::Cancelled);
            }
            return fail(index, problemFor(error, side), error);
        }

        struct stat after;
        if (fsc::fstat(in.get(), &after) != 0) {
            error = errno;
            removeTemporary(out, temporary);
            return fail(index, problemFor(error, Side::Source), error);
        }
        if (!unchanged(before, after) || copied != after.st_size) {
            removeTemporary(out, temporary);
            return fail(index, TransferProblem::SourceChanged);
        }
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        if (fsc::futimens(out.get(), times) != 0) {
            error = errno;
            removeTemporary(out, temporary);
            return fail(index, problemFor(error, Side::Destination), error);
        }
        m_reserved.insert(source.name);
        m_pendingBytes += qint64(copied);
        m_pending.push_back({index, temporary, std::move(out), idOf(copyStat), before, qint64(copied)});
    }

    enum class Copied
    {
        Complete,
        Failed,
        Cancelled
    };

    void advance(off_t bytes)
    {
        m_progress.bytesDone += bytes;
        report();
    }

    Copied copyData(int in, int out, const struct stat& source, off_t& offset, int& error, Side& side)
    {
        if (!m_noClone.count(source.st_dev)) {
            if (fsc::cloneFile(out, in) == 0) {
                offset = source.st_size;
                advance(offset);
                return Copied::Complete;
            }
            if (tryPlainerWay(errno))
                m_noClone.insert(source.st_dev);
        }

        bool range = !m_noRange.count(source.st_dev);
        bool complete = false;
        while (range && !complete) {
            if (cancelled())
                return Copied::Cancelled;
            off_t inOffset = offset;
            off_t outOffset = offset;
            const ssize_t n = fsc::copyFileRange(in, &inOffset, out, &outOffset, RangeChunk);
            if (n > 0) {
                offset += n;
                advance(n);
            } else if (n == 0) {
                complete = offset >= source.st_size;
                range = false; // some files tell their contents only to read()
            } else if (errno != EINTR) {
                if (!tryPlainerWay(errno)) {
                    error = errno;
                    side = Side::Either;
                    return Copied::Failed;
                }
                if (offset == 0)
                    m_noRange.insert(source.st_dev);
                range = false;
            }
        }

        if (!m_buffer)
            m_buffer = std::make_unique<char[]>(BufferSize);
        while (!complete) {
            if (cancelled())
                return Copied::Cancelled;
            const ssize_t n = fsc::pread(in, m_buffer.get(), BufferSize, offset);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                side = Side::Source;
                return Copied::Failed;
            }
            if (n == 0) {
                complete = true;
                break;
            }
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = fsc::pwrite(out, m_buffer.get() + done, size_t(n - done), offset + done);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    error = w < 0 ? errno : ENOSPC;
                    side = Side::Destination;
                    return Copied::Failed;
                }
                done += w;
            }
            offset += n;
            advance(n);
        }
        // The whole file in one go, so that it is written while the next one
        // is copied and the group's sync finds little left to do.
        fsc::startWriteback(out, 0, 0);
        return Copied::Complete;
    }

    // Makes the waiting copies durable, gives them their names and, for a
    // move, removes the originals that are still the files that were copied.
    // Commits once a group has gathered; its write-back was started as each
    // file was finished, so one sync of the filesystem mostly finds it done.
    void maybeCommit()
    {
        if (m_pending.size() >= GroupFiles || m_pendingBytes >= GroupBytes)
            commit(m_pending.size());
    }

    void commit(std::size_t count)
    {
        if (count == 0)
            return;
        std::vector<Pending> group;
        group.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            m_pendingBytes -= m_pending.front().bytes;
            group.push_back(std::move(m_pending.front()));
            m_pending.pop_front();
        }
        if (group.size() > 1)
            fsc::syncfs(m_dir.get()); // one flush for the group; each fsync below then finds little to do

        std::vector<Pending*> placed;
        for (Pending& pending : group) {
            const Source& source = m_sources[std::size_t(pending.index)];
            if (fsc::fsync(pending.fd.get()) != 0 || pending.fd.close() != 0) {
                const int error = errno;
                removeTemporary(pending.fd, pending.temporary);
                fail(pending.index, problemFor(error, Side::Destination), error);
                continue;
            }
            int error = 0;
            switch (place(m_dir.get(), pending.temporary, source.name, error)) {
            case Placed::Done:
                m_written.insert(pending.copyId);
                placed.push_back(&pending);
                break;
            case Placed::OursThere:
                removeTemporary(pending.fd, pending.temporary);
                fail(pending.index, TransferProblem::SameNameTwice);
                break;
            case Placed::Failed:
                removeTemporary(pending.fd, pending.temporary);
                fail(pending.index, problemFor(error, Side::Destination), error);
                break;
            }
        }

        int folderError = 0;
        if (!placed.empty() && fsc::fsync(m_dir.get()) != 0)
            folderError = errno;
        for (const Pending* pending : placed) {
            if (m_move)
                removeOriginal(*pending, folderError);
            else
                ++m_result.transferred;
        }
    }

    void removeOriginal(const Pending& pending, int folderError)
    {
        const Source& source = m_sources[std::size_t(pending.index)];
        if (folderError != 0)
            return fail(pending.index, TransferProblem::OriginalKept, folderError);
        struct stat now;
        if (fsc::statAt(AT_FDCWD, source.bytes.constData(), &now, 0) != 0) {
            if (errno == ENOENT) { // gone already; the copy is safe
                ++m_result.transferred;
                return;
            }
            const int error = errno;
            return fail(pending.index, TransferProblem::OriginalKept, error);
        }
        if (!unchanged(now, pending.sourceStat))
            return fail(pending.index, TransferProblem::SourceChanged);
        if (fsc::unlinkAt(AT_FDCWD, source.bytes.constData()) != 0) {
            const int error = errno;
            return fail(pending.index, TransferProblem::OriginalKept, error);
        }
        ++m_result.transferred;
    }

    const bool m_move;
    const QByteArray m_destination;
    const TransferEngine::ProgressCallback& m_progressCallback;
    const std::atomic<bool>* const m_cancel;

    std::vector<Source> m_sources;
    TransferProgress m_progress;
    TransferResult m_result;
    Fd m_dir;
    dev_t m_destinationDevice = 0;
    std::set<QByteArray> m_reserved; // names given out in this transfer
    std::set<FileId> m_written;      // files this transfer put into the destination
    std::set<dev_t> m_noClone;
    std::set<dev_t> m_noRange;
    std::deque<Pending> m_pending;
    qint64 m_pendingBytes = 0;
    std::unique_ptr<char[]> m_buffer;
};

} // namespace

TransferEngine::TransferEngine(Mode mode, QStringList sources, QString destinationDir)
    : m_mode(mode), m_sources(std::move(sources)), m_destinationDir(std::move(destinationDir))
{}

TransferResult TransferEngine::run()
{
    return Run(m_mode, m_sources, m_destinationDir, m_progress, m_cancel).execute();
}
