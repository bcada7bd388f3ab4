#include "transfer/TransferEngine.h"

#include "platform/FileNames.h"
#include "transfer/CopyChecker.h"
#include "transfer/FileSystemCalls.h"

#define XXH_INLINE_ALL
#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>
#include <xxhash.h>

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
    fsc::Device device;
    fsc::Inode inode;
    auto operator<=>(const FileId&) const = default;
};

struct FileIdHash
{
    std::size_t operator()(const FileId& id) const noexcept
    {
        return std::hash<std::uint64_t>()(std::uint64_t(id.inode) * 0x9E3779B97F4A7C15ull ^
                                          std::uint64_t(id.device));
    }
};

FileId idOf(const fsc::Stat& st)
{
    return {st.st_dev, st.st_ino};
}

bool sameFile(const fsc::Stat& a, const fsc::Stat& b)
{
    return idOf(a) == idOf(b);
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The source is still the file that was copied. The change time counts too:
// an edit can keep size and modification time. A name added or removed also
// changes it, though not the contents; such a change shows in the link count.
bool unchanged(const fsc::Stat& a, const fsc::Stat& b)
{
    return sameFile(a, b) && a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim) &&
           (sameTime(a.st_ctim, b.st_ctim) || a.st_nlink != b.st_nlink);
}

// Drivers refuse such a name each with their own error: EINVAL (vfat, exfat),
// ENOENT (exfat-fuse), EPERM (fusefat).
bool nameRefused(int error, const QByteArray& name)
{
    switch (error) {
    case EINVAL:
    case EILSEQ:
    case ENAMETOOLONG:
        return true;
    case ENOENT:
    case EPERM:
        return FileNames::hasCharacterWindowsRefuses(name);
    default:
        return false;
    }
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
#ifdef EDQUOT
    case EDQUOT:
#endif
        return TransferProblem::DestinationFull;
    case EFBIG:
        return side == Side::Source ? TransferProblem::Other : TransferProblem::FileTooLarge;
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
#ifdef ENOMEDIUM
    case ENOMEDIUM:
    case ESTALE:
    case ESHUTDOWN:
#endif
        return side == Side::Destination ? TransferProblem::WriteFailed : TransferProblem::SourceUnreadable;
    default:
        return TransferProblem::Other;
    }
}

struct Source
{
    QString path;
    QByteArray bytes;  // the path as the system sees it
    QByteArray name;   // its last part
    fsc::Stat st = {}; // of the file itself, links followed
    bool isLink = false;
    bool repeated = false; // listed before; transferred once
    int statError = 0;
};

// A complete copy under its temporary name, not yet durable.
struct Pending
{
    int index;
    QByteArray temporary;
    Fd fd;
    fsc::Stat sourceStat;
    qint64 bytes;
    bool check;         // to be read back before it takes its name
    XXH128_hash_t hash; // of the bytes read from the original
    CopyChecker::Ticket ticket = {};
};

// A temporary name of ours: the prefix, hex digits, ".tmp".
bool isTemporaryName(const char* name)
{
    const std::size_t prefix = std::strlen(TransferEngine::TemporaryPrefix);
    const std::size_t length = std::strlen(name);
    if (length <= prefix + 4 || std::strncmp(name, TransferEngine::TemporaryPrefix, prefix) != 0 ||
        std::strcmp(name + length - 4, ".tmp") != 0)
        return false;
    for (std::size_t i = prefix; i < length - 4; ++i) {
        if (!std::isxdigit((unsigned char)name[i]) || std::isupper((unsigned char)name[i]))
            return false;
    }
    return true;
}

// Creates the folder and every missing parent; 0 or an errno.
int makeDirectories(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    if (fsc::mkdirAt(AT_FDCWD, path.constData(), 0777) == 0 || errno == EEXIST)
        return 0;
    if (errno != ENOENT)
        return nameRefused(errno, path.mid(slash + 1)) ? EINVAL : errno;
    if (slash <= 0)
        return ENOENT;
    if (const int error = makeDirectories(path.left(slash)))
        return error;
    if (fsc::mkdirAt(AT_FDCWD, path.constData(), 0777) == 0 || errno == EEXIST)
        return 0;
    // The parent is there now, so what is missing is a name the folder accepts.
    return nameRefused(errno, path.mid(slash + 1)) ? EINVAL : errno;
}

// renameat2 with RENAME_NOREPLACE, or the nearest a filesystem without it
// allows (ntfs-3g, network shares). Never replaces a file that is there.
int renameNoReplace(int fromDir, const char* from, int toDir, const char* to)
{
    if (fsc::renameAt(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    if (fsc::linkAt(fromDir, from, toDir, to) == 0) {
        if (fsc::unlinkAt(fromDir, from) == 0)
            return 0;
        // Both names would stay: take the new one back, so that the old one
        // (an original, or a temporary copy) is handled as not moved.
        const int error = errno;
        fsc::unlinkAt(toDir, to);
        errno = error;
        return -1;
    }
    if (errno == EEXIST)
        return -1;
    // No hard links either (FAT): look, then rename.
    fsc::Stat st;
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
        const TransferEngine::ProgressCallback& progress, const std::atomic<bool>* cancel, bool verify)
        : m_move(mode == TransferEngine::Mode::Move), m_verify(verify),
          m_destination(FileNames::encode(QDir::fromNativeSeparators(destinationDir))),
          m_progressCallback(progress), m_cancel(cancel)
    {
        m_sources.reserve(sources.size());
        // "JPG, jpg" lists every file twice; so can a folder reached twice.
        // A file is known by its identity, and by its name only where it has
        // none: most lists hold no repeats, so the common case costs one
        // hash look-up per file.
        QSet<QByteArray> unknownPaths;
        std::unordered_map<FileId, std::size_t, FileIdHash> known;
        known.reserve(std::size_t(sources.size()));
        for (const QString& path : sources) {
            Source source = scan(path);
            if (source.statError != 0) {
                source.repeated = unknownPaths.contains(source.bytes);
                unknownPaths.insert(source.bytes);
            } else if (const auto [it, added] = known.try_emplace(idOf(source.st), m_sources.size());
                       !added) {
                source.repeated = m_sources[it->second].name == source.name;
            }
            if (!source.repeated) {
                ++m_progress.filesTotal;
                m_progress.bytesTotal += fileSize(source);
            }
            m_sources.push_back(std::move(source));
        }
    }

    TransferResult execute()
    {
        if (!openDestination())
            return finish();
        removeStaleTemporaries();
        m_foldsCase = foldsCase();
        if (m_verify) {
            for (const Source& source : m_sources) {
                if (!source.repeated && !renames(source))
                    m_progress.bytesTotal += fileSize(source); // its reading back
            }
        }
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            if (m_sources[i].repeated)
                continue;
            if (cancelled()) {
                m_result.cancelled = true;
                fail(int(i), TransferProblem::Cancelled);
                continue;
            }
            const qint64 bytesBefore = m_progress.bytesDone;
            m_progress.currentFile = m_sources[i].path;
            report();
            const std::size_t pendingBefore = m_pending.size();
            transferOne(int(i));
            ++m_progress.filesDone;
            // A copy that waits for its check has its second share still to come.
            const bool waitsForCheck = m_pending.size() > pendingBefore && m_pending.back().check;
            const qint64 share = fileSize(m_sources[i]);
            m_progress.bytesDone =
                bytesBefore + share + (m_verify && !renames(m_sources[i]) && !waitsForCheck ? share : 0);
            report();
            maybeCommit();
        }
        commitAll();
        if (m_thrown)
            std::rethrow_exception(m_thrown);
        return finish();
    }

private:
    static qint64 fileSize(const Source& source)
    {
        return source.statError == 0 && S_ISREG(source.st.st_mode) ? qint64(source.st.st_size) : 0;
    }

    // A move within the destination's filesystem: a rename, nothing to read back.
    bool renames(const Source& source) const
    {
        return m_move && !source.isLink && source.statError == 0 && source.st.st_dev == m_destinationDevice;
    }

    static Source scan(const QString& path)
    {
        Source source;
        source.path = path;
        // Windows paths come with backslashes; on Linux this changes nothing.
        source.bytes = FileNames::encode(QDir::fromNativeSeparators(path));
        source.name = source.bytes.mid(source.bytes.lastIndexOf('/') + 1);
        if (fsc::statAt(AT_FDCWD, source.bytes.constData(), &source.st, AT_SYMLINK_NOFOLLOW) != 0) {
            source.statError = errno;
        } else if (S_ISLNK(source.st.st_mode)) {
            source.isLink = true;
            if (fsc::statAt(AT_FDCWD, source.bytes.constData(), &source.st, 0) != 0)
                source.statError = errno;
        }
        return source;
    }

    bool cancelled() const { return m_thrown || (m_cancel && m_cancel->load(std::memory_order_relaxed)); }

    // An error thrown by the one watching acts as a cancel, so the transfer
    // ends the way a cancel ends it, its temporary files removed; then it is
    // passed on.
    void report()
    {
        if (!m_progressCallback || m_thrown)
            return;
        try {
            if (m_checker) {
                TransferProgress progress = m_progress;
                progress.bytesDone += m_checker->bytesRead();
                m_progressCallback(progress);
            } else {
                m_progressCallback(m_progress);
            }
        } catch (...) {
            m_thrown = std::current_exception();
        }
    }

    void fail(int index, TransferProblem problem, int error = 0)
    {
        m_result.failures.append({index, m_sources[std::size_t(index)].path, problem, error});
    }

    // A failure to give a file its name in the destination.
    void failToName(int index, int error, Side side = Side::Destination)
    {
        const QByteArray& name = m_sources[std::size_t(index)].name;
        if (nameRefused(error, name))
            return fail(index, TransferProblem::NameNotAllowed, error);
        fail(index, problemFor(error, side), error);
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
            fsc::Stat st;
            if (!m_dir.valid() || fsc::fstat(m_dir.get(), &st) != 0)
                error = errno;
            else
                m_destinationDevice = st.st_dev;
            m_syncfsCovers = fsc::syncfsCovers(m_dir.get());
        }
        if (error == 0)
            return true;
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            if (!m_sources[i].repeated)
                fail(int(i), TransferProblem::DestinationFolder, error);
        }
        return false;
    }

    // Copies left behind by a transfer that was interrupted (a pulled drive,
    // a crash). A transfer holds a lock on each of its temporary files while
    // it writes, so one that is still running keeps its own.
    void removeStaleTemporaries()
    {
        for (const QByteArray& name : fsc::listFolder(m_dir.get(), isTemporaryName)) {
            Fd fd(fsc::openAt(m_dir.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            fsc::Stat st;
            if (!fd.valid() || fsc::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            if (fsc::tryLock(fd.get(), LOCK_EX) == 0)
                fsc::unlinkAt(m_dir.get(), name.constData());
        }
    }

    // How the destination folder compares names: a temporary file is looked
    // up in the other letter case. The file system's type would not tell:
    // ext4 folders can fold case, ntfs-3g keeps it.
    bool foldsCase()
    {
        QByteArray name;
        int error = 0;
        Fd fd = createTemporary(name, error);
        if (!fd.valid())
            return false;
        fsc::Stat st;
        const bool folds =
            fsc::statAt(m_dir.get(), name.toUpper().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        removeTemporary(fd, name);
        return folds;
    }

    // The name as the destination folder compares it: its bytes, or where
    // the folder ignores letter case, its case-folded text.
    QByteArray nameKey(const QByteArray& name) const
    {
        return m_foldsCase ? FileNames::encode(FileNames::decode(name).toCaseFolded()) : name;
    }

    void transferOne(int index)
    {
        const Source& source = m_sources[std::size_t(index)];
        if (source.statError != 0)
            return fail(index, problemFor(source.statError, Side::Source), source.statError);
        if (S_ISDIR(source.st.st_mode))
            return fail(index, TransferProblem::Folder);
        if (!S_ISREG(source.st.st_mode) || source.name.isEmpty())
            return fail(index, TransferProblem::NotAFile);
        const QByteArray key = nameKey(source.name);
        if (m_reserved.contains(key))
            return fail(index, TransferProblem::SameNameTwice);

        // A move within one filesystem is a rename. Most names are new in the
        // folder, and a rename that may not replace needs no look beforehand.
        bool rename = m_move && !source.isLink && source.st.st_dev == m_destinationDevice;
        if (rename) {
            if (renameNoReplace(AT_FDCWD, source.bytes.constData(), m_dir.get(), source.name.constData()) ==
                0) {
                m_reserved.insert(key);
                ++m_result.transferred;
                return;
            }
            if (errno == EXDEV) // another mount of the same filesystem: copy instead
                rename = false;
            else if (errno != EEXIST)
                return failToName(index, errno, Side::Either);
        }

        fsc::Stat there;
        if (fsc::statAt(m_dir.get(), source.name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            if (sameFile(there, source.st))
                return fail(index, TransferProblem::SameFile);
            if (S_ISDIR(there.st_mode))
                return fail(index, TransferProblem::DestinationIsFolder);
            m_reserved.insert(key);
            return alreadyThere(index);
        }
        if (errno != ENOENT) {
            const int error = errno;
            return fail(index, problemFor(error, Side::Destination), error);
        }
        if (rename) // the name was taken a moment ago and is free again
            return fail(index, TransferProblem::ExistsDifferent);
        copy(index);
    }

    enum class Compared
    {
        Same,
        Different,
        SourceFailed,
        DestinationFailed,
        Cancelled
    };

    // Compares two open files byte for byte, counting what it reads as progress.
    Compared compareContents(int source, int existing, fsc::Offset size, int& error)
    {
        if (!m_buffer)
            m_buffer = std::make_unique<char[]>(BufferSize);
        if (!m_otherBuffer)
            m_otherBuffer = std::make_unique<char[]>(BufferSize);
        for (fsc::Offset offset = 0; offset < size;) {
            if (cancelled())
                return Compared::Cancelled;
            const size_t want = size_t(std::min<fsc::Offset>(fsc::Offset(BufferSize), size - offset));
            const ssize_t a = fsc::pread(source, m_buffer.get(), want, offset);
            if (a < 0 && errno == EINTR)
                continue;
            if (a <= 0) {
                error = a < 0 ? errno : 0;
                return a < 0 ? Compared::SourceFailed : Compared::Different;
            }
            for (ssize_t done = 0; done < a;) {
                const ssize_t b =
                    fsc::pread(existing, m_otherBuffer.get() + done, size_t(a - done), offset + done);
                if (b < 0 && errno == EINTR)
                    continue;
                if (b < 0) {
                    error = errno;
                    return Compared::DestinationFailed;
                }
                if (b == 0)
                    return Compared::Different;
                done += b;
            }
            if (std::memcmp(m_buffer.get(), m_otherBuffer.get(), size_t(a)) != 0)
                return Compared::Different;
            offset += a;
            advance(a);
        }
        return Compared::Same;
    }

    // A file of this name is in the folder. With the same bytes it is the
    // same picture imported again: it stays and counts as transferred, and a
    // move removes the original once that is certain. With other bytes it is
    // another picture (a second camera counting the same numbers): it stays
    // and the incoming file is not transferred.
    void alreadyThere(int index)
    {
        const Source& source = m_sources[std::size_t(index)];
        Fd existing(fsc::openAt(m_dir.get(), source.name.constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        fsc::Stat there;
        if (!existing.valid() || fsc::fstat(existing.get(), &there) != 0) {
            const int error = errno;
            if (error == ELOOP || error == ENXIO)
                return fail(index, TransferProblem::ExistsDifferent);
            return fail(index, problemFor(error, Side::Destination), error);
        }
        if (!S_ISREG(there.st_mode) || there.st_size != source.st.st_size)
            return fail(index, TransferProblem::ExistsDifferent);

        Fd in(fsc::openAt(AT_FDCWD, source.bytes.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        fsc::Stat before;
        if (!in.valid() || fsc::fstat(in.get(), &before) != 0) {
            const int error = errno;
            return fail(index, problemFor(error, Side::Source), error);
        }
        if (before.st_size != there.st_size)
            return fail(index, TransferProblem::ExistsDifferent);
        int error = 0;
        switch (compareContents(in.get(), existing.get(), before.st_size, error)) {
        case Compared::Same:
            break;
        case Compared::Different:
            return fail(index, TransferProblem::ExistsDifferent);
        case Compared::SourceFailed:
            return fail(index, problemFor(error, Side::Source), error);
        case Compared::DestinationFailed:
            return fail(index, problemFor(error, Side::Destination), error);
        case Compared::Cancelled:
            m_result.cancelled = true;
            return fail(index, TransferProblem::Cancelled);
        }
        if (!m_move) {
            ++m_result.transferred;
            return;
        }
        // The original goes only when the copy that stays is on the disk.
        if (fsc::fsync(existing.get()) != 0) {
            error = errno;
            return fail(index, TransferProblem::OriginalKept, error);
        }
        fsc::Stat after;
        if (fsc::fstat(in.get(), &after) != 0 || !unchanged(before, after))
            return fail(index, TransferProblem::SourceChanged);
        removeOriginal(index, before, 0);
    }

    Fd createTemporary(QByteArray& name, int& error)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            name = TransferEngine::TemporaryPrefix +
                   QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
            const int fd =
                fsc::openAt(m_dir.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                // Marks the file as in use, so that no other transfer into this
                // folder takes it for one left behind. Without locks the only
                // cost is that such a file is never cleaned up.
                fsc::tryLock(fd, LOCK_SH);
                return Fd(fd);
            }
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
        fsc::Stat before;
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

        Side side = Side::Either;
        fsc::Offset copied = 0;
        bool check = m_verify;
        const Copied outcome = copyData(in.get(), out.get(), before, copied, error, side, check);
        if (outcome != Copied::Complete) {
            removeTemporary(out, temporary);
            if (outcome == Copied::Cancelled) {
                m_result.cancelled = true;
                return fail(index, TransferProblem::Cancelled);
            }
            return fail(index, problemFor(error, side), error);
        }

        fsc::Stat after;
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
        m_reserved.insert(nameKey(source.name));
        m_pendingBytes += qint64(copied);
        const XXH128_hash_t hash = check ? XXH3_128bits_digest(&m_hash) : XXH128_hash_t{};
        m_pending.push_back({index, temporary, std::move(out), before, qint64(copied), check, hash});
    }

    enum class Copied
    {
        Complete,
        Failed,
        Cancelled
    };

    void advance(fsc::Offset bytes)
    {
        m_progress.bytesDone += bytes;
        report();
    }

    // check: in, whether the copy is to be read back; out, whether it still
    // is (a clone shares the original's blocks: nothing to compare).
    Copied copyData(int in, int out, const fsc::Stat& source, fsc::Offset& offset, int& error, Side& side,
                    bool& check)
    {
        if (!m_noClone.count(source.st_dev)) {
            if (fsc::cloneFile(out, in) == 0) {
                offset = source.st_size;
                advance(offset);
                check = false;
                return Copied::Complete;
            }
            if (tryPlainerWay(errno))
                m_noClone.insert(source.st_dev);
        }

        // The kernel's own copy would keep the bytes from us; a copy that is
        // checked hashes them on their way instead of reading the card twice.
        if (check)
            XXH3_128bits_reset(&m_hash);
        bool range = !check && !m_noRange.count(source.st_dev);
        bool complete = false;
        while (range && !complete) {
            if (cancelled())
                return Copied::Cancelled;
            fsc::Offset inOffset = offset;
            fsc::Offset outOffset = offset;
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
            if (check)
                XXH3_128bits_update(&m_hash, m_buffer.get(), size_t(n));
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

    enum class Placed
    {
        Done,
        SameThere,
        OtherThere,
        Failed
    };

    // Gives a durable copy its name. Never replaces: a file that took the
    // name meanwhile, or one the folder counts as the same name, stays.
    Placed place(const Pending& pending, int& error)
    {
        const Source& source = m_sources[std::size_t(pending.index)];
        if (renameNoReplace(m_dir.get(), pending.temporary.constData(), m_dir.get(),
                            source.name.constData()) == 0)
            return Placed::Done;
        if (errno != EEXIST) {
            error = errno;
            return Placed::Failed;
        }
        Fd copy(fsc::openAt(m_dir.get(), pending.temporary.constData(), O_RDONLY | O_CLOEXEC));
        Fd existing(fsc::openAt(m_dir.get(), source.name.constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        fsc::Stat there;
        if (!copy.valid() || !existing.valid() || fsc::fstat(existing.get(), &there) != 0 ||
            !S_ISREG(there.st_mode) || there.st_size != pending.bytes)
            return Placed::OtherThere;
        const qint64 doneBefore = m_progress.bytesDone;
        const Compared compared = compareContents(copy.get(), existing.get(), there.st_size, error);
        m_progress.bytesDone = doneBefore; // counted once, when the copy was made
        if (compared != Compared::Same || fsc::fsync(existing.get()) != 0)
            return Placed::OtherThere;
        return Placed::SameThere;
    }

    // A group's copies are made durable as soon as the group is complete, and
    // their reading back from the disk starts then, on the checker's thread.
    // They are named one group later, so the disk reads one group back while
    // the next is being written.
    void commit(std::size_t count)
    {
        if (count > 0)
            m_durable.push_back(makeDurable(count));
        while (m_durable.size() > 1) {
            std::vector<Pending> group = std::move(m_durable.front());
            m_durable.pop_front();
            name(group);
        }
    }

    // Finishing: every group that waits is checked and named.
    void commitAll()
    {
        commit(m_pending.size());
        while (!m_durable.empty()) {
            std::vector<Pending> group = std::move(m_durable.front());
            m_durable.pop_front();
            name(group);
        }
    }

    std::vector<Pending> makeDurable(std::size_t count)
    {
        std::vector<Pending> group;
        group.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            m_pendingBytes -= m_pending.front().bytes;
            group.push_back(std::move(m_pending.front()));
            m_pending.pop_front();
        }
        // One sync of the filesystem makes the whole group durable with one
        // flush of the disk's cache, where a sync per file would flush once a
        // file. It reports any write error of the filesystem since the
        // transfer began, though not whose: then each file is asked itself.
        const bool groupDurable = m_syncfsCovers && group.size() > 1 && fsc::syncfs(m_dir.get()) == 0;

        std::vector<Pending> durable;
        durable.reserve(group.size());
        for (Pending& pending : group) {
            if (!groupDurable && fsc::fsync(pending.fd.get()) != 0) {
                const int error = errno;
                removeTemporary(pending.fd, pending.temporary);
                fail(pending.index, problemFor(error, Side::Destination), error);
                continue;
            }
            if (pending.check) {
                // The pages are clean now and can be dropped: what is read
                // for the check then comes from the disk. It is read on the
                // checker's thread while this one copies on.
                fsc::dropCache(pending.fd.get());
                if (!m_checker)
                    m_checker = std::make_unique<CopyChecker>(m_dir.get());
                pending.ticket = m_checker->submit(pending.temporary, pending.bytes,
                                                   {pending.hash.low64, pending.hash.high64});
            }
            durable.push_back(std::move(pending));
        }
        return durable;
    }

    // Checks durable copies, gives them their names and, for a move, removes
    // the originals that are still the files that were copied.
    void name(std::vector<Pending>& group)
    {
        std::vector<Pending*> placed;
        for (Pending& pending : group) {
            if (pending.check) {
                m_progress.currentFile = m_sources[std::size_t(pending.index)].path;
                m_progress.checking = true;
                report();
                while (!m_checker->waitFor(pending.ticket, std::chrono::milliseconds(100)))
                    report();
                m_progress.checking = false;
                report();
                const CopyChecker::Result checked = m_checker->result(pending.ticket);
                if (checked.outcome != CopyChecker::Outcome::Same) {
                    removeTemporary(pending.fd, pending.temporary);
                    if (checked.outcome == CopyChecker::Outcome::Differs)
                        fail(pending.index, TransferProblem::CopyDiffers);
                    else
                        fail(pending.index, problemFor(checked.error, Side::Destination), checked.error);
                    continue;
                }
            }
            if (pending.fd.close() != 0) {
                const int error = errno;
                removeTemporary(pending.fd, pending.temporary);
                fail(pending.index, problemFor(error, Side::Destination), error);
                continue;
            }
            int error = 0;
            switch (place(pending, error)) {
            case Placed::Done:
                placed.push_back(&pending);
                break;
            case Placed::SameThere:
                removeTemporary(pending.fd, pending.temporary);
                placed.push_back(&pending);
                break;
            case Placed::OtherThere:
                removeTemporary(pending.fd, pending.temporary);
                fail(pending.index, TransferProblem::ExistsDifferent);
                break;
            case Placed::Failed:
                removeTemporary(pending.fd, pending.temporary);
                failToName(pending.index, error);
                break;
            }
        }

        int folderError = 0;
        if (!placed.empty() && fsc::fsync(m_dir.get()) != 0)
            folderError = errno;
        for (const Pending* pending : placed) {
            if (m_move)
                removeOriginal(pending->index, pending->sourceStat, folderError);
            else
                ++m_result.transferred;
        }
    }

    void removeOriginal(int index, const fsc::Stat& copied, int folderError)
    {
        const Source& source = m_sources[std::size_t(index)];
        if (folderError != 0)
            return fail(index, TransferProblem::OriginalKept, folderError);
        fsc::Stat now;
        if (fsc::statAt(AT_FDCWD, source.bytes.constData(), &now, 0) != 0) {
            if (errno == ENOENT) { // gone already; the copy is safe
                ++m_result.transferred;
                return;
            }
            const int error = errno;
            return fail(index, TransferProblem::OriginalKept, error);
        }
        if (!unchanged(now, copied))
            return fail(index, TransferProblem::SourceChanged);
        if (fsc::unlinkAt(AT_FDCWD, source.bytes.constData()) != 0) {
            const int error = errno;
            return fail(index, TransferProblem::OriginalKept, error);
        }
        ++m_result.transferred;
    }

    const bool m_move;
    const bool m_verify;
    const QByteArray m_destination;
    const TransferEngine::ProgressCallback& m_progressCallback;
    const std::atomic<bool>* const m_cancel;
    std::exception_ptr m_thrown;

    std::vector<Source> m_sources;
    TransferProgress m_progress;
    TransferResult m_result;
    Fd m_dir;
    fsc::Device m_destinationDevice = 0;
    bool m_foldsCase = false;
    bool m_syncfsCovers = false;
    QSet<QByteArray> m_reserved; // names given out in this transfer, as the folder compares them
    std::set<fsc::Device> m_noClone;
    std::set<fsc::Device> m_noRange;
    std::deque<Pending> m_pending;
    std::deque<std::vector<Pending>> m_durable; // durable, waiting to be checked and named
    qint64 m_pendingBytes = 0;
    std::unique_ptr<char[]> m_buffer;
    std::unique_ptr<char[]> m_otherBuffer;
    XXH3_state_t m_hash;
    std::unique_ptr<CopyChecker> m_checker; // goes before m_dir, which it reads through
};

} // namespace

TransferEngine::TransferEngine(Mode mode, QStringList sources, QString destinationDir)
    : m_mode(mode), m_sources(std::move(sources)), m_destinationDir(std::move(destinationDir))
{}

TransferResult TransferEngine::run()
{
    return Run(m_mode, m_sources, m_destinationDir, m_progress, m_cancel, m_verify).execute();
}
