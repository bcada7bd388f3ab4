#include "transfer/AlignedBuffer.h"
#include "transfer/FileSystemSeam.h"

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace FileSystemCalls {

using Seam::injected;

int openAt(int dirFd, const char* path, int flags, unsigned mode)
{
    if (injected(Call::Open))
        return -1;
    int fd;
    do
        fd = ::openat(dirFd, path, flags, mode_t(mode));
    while (fd < 0 && errno == EINTR);
    return fd;
}

int close(int fd)
{
    Seam::closed(fd);
    if (injected(Call::Close)) {
        const int error = errno;
        ::close(fd); // the descriptor is gone either way
        errno = error;
        return -1;
    }
    return ::close(fd);
}

ssize_t pread(int fd, void* buffer, size_t size, Offset offset)
{
    if (injected(Call::Read))
        return -1;
    return ::pread(fd, buffer, size, offset);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, Offset offset)
{
    if (injected(Call::Write))
        return -1;
    return ::pwrite(fd, buffer, size, offset);
}

ssize_t writePastCache(int fd, const void* buffer, size_t size, Offset offset)
{
    if (injected(Call::Write))
        return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return ::pwrite(fd, buffer, size, offset);
    bool direct = (flags & O_DIRECT) != 0;
    if (AlignedBuffer::onBorders(buffer, std::uint64_t(offset), size)) {
        direct = direct || ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
        if (direct) {
            const ssize_t n = ::pwrite(fd, buffer, size, offset);
            if (n >= 0 || errno != EINVAL)
                return n;
        }
    }
    // The end of a file, or a drive that refuses: through the cache.
    if (direct)
        ::fcntl(fd, F_SETFL, flags & ~O_DIRECT);
    return ::pwrite(fd, buffer, size, offset);
}

ssize_t copyFileRange(int inFd, Offset* inOffset, int outFd, Offset* outOffset, size_t size)
{
    if (injected(Call::CopyFileRange))
        return -1;
    return ::copy_file_range(inFd, inOffset, outFd, outOffset, size, 0);
}

int cloneFile(int targetFd, int sourceFd)
{
    if (injected(Call::Clone))
        return -1;
    return ::ioctl(targetFd, FICLONE, sourceFd);
}

int fsync(int fd)
{
    if (injected(Call::Fsync))
        return -1;
    return ::fsync(fd);
}

int syncfs(int fd)
{
    if (injected(Call::Syncfs))
        return -1;
    return ::syncfs(fd);
}

// Through FUSE a sync reaches the driver only if it asks for it, so there
// each file is synced by itself.
bool syncfsCovers(int dirFd)
{
    struct statfs fs;
    if (::fstatfs(dirFd, &fs) != 0)
        return false;
    switch (fs.f_type) {
    case 0xEF53:     // ext2/3/4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0xF2F52010: // f2fs
    case 0x4d44:     // vfat
    case 0x2011BAB0: // exfat
    case 0x7366746e: // ntfs3
    case 0x01021994: // tmpfs
        return true;
    default:
        return false;
    }
}

void startWriteback(int fd, Offset offset, Offset size)
{
    ::sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
}

int writeBackAndDrop(int fd)
{
    if (injected(Call::WriteBack))
        return -1;
    constexpr unsigned All = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(fd, 0, 0, All) == 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        return 0;
    }
    // A file that takes no such wait has told nothing.
    return errno == EINVAL || errno == ESPIPE || errno == ENOSYS || errno == EOPNOTSUPP ? 0 : -1;
}

void dropCache(int fd)
{
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

int renameAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, unsigned flags)
{
    if (injected(Call::Rename))
        return -1;
    return ::renameat2(oldDirFd, oldPath, newDirFd, newPath, flags);
}

int linkAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath)
{
    if (injected(Call::Link))
        return -1;
    return ::linkat(oldDirFd, oldPath, newDirFd, newPath, 0);
}

int unlinkAt(int dirFd, const char* path, int flags)
{
    if (injected(Call::Unlink))
        return -1;
    return ::unlinkat(dirFd, path, flags);
}

int futimens(int fd, const struct timespec times[2])
{
    if (injected(Call::Futimens))
        return -1;
    return ::futimens(fd, times);
}

int fstat(int fd, Stat* st)
{
    if (injected(Call::Stat))
        return -1;
    return ::fstat(fd, st);
}

int statAt(int dirFd, const char* path, Stat* st, int flags)
{
    if (injected(Call::Stat))
        return -1;
    return ::fstatat(dirFd, path, st, flags);
}

int mkdirAt(int dirFd, const char* path, unsigned mode)
{
    if (injected(Call::Mkdir))
        return -1;
    return ::mkdirat(dirFd, path, mode_t(mode));
}

std::vector<QByteArray> listFolder(int dirFd, bool (*wanted)(const char* name))
{
    std::vector<QByteArray> names;
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return names;
    DIR* const list = ::fdopendir(listFd);
    if (!list) {
        ::close(listFd);
        return names;
    }
    while (const struct dirent* entry = ::readdir(list)) {
        if (wanted(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    ::closedir(list);
    return names;
}

// A read past the cache wants its buffer, offset and size on block borders;
// where they are not, or the drive refuses such a read after all, the file is
// read through the cache from then on (its pages were dropped before).
ssize_t readBack(int fd, void* buffer, size_t size, Offset offset)
{
    return Seam::readBack(fd, buffer, size, offset, [](int fd, void* buffer, size_t size, Offset offset) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_DIRECT) != 0) {
            if (AlignedBuffer::onBorders(buffer, std::uint64_t(offset), size)) {
                const ssize_t n = ::pread(fd, buffer, size, offset);
                if (n >= 0 || errno != EINVAL)
                    return n;
            }
            ::fcntl(fd, F_SETFL, flags & ~O_DIRECT);
        }
        return ::pread(fd, buffer, size, offset);
    });
}

// The check reads what the disk holds, not what the cache still remembers of
// the writing, and without filling the cache with it: past the cache where
// the file system allows that.
int openForCheck(int dirFd, const char* path)
{
    int fd = ::openat(dirFd, path, O_RDONLY | O_CLOEXEC | O_DIRECT);
    if (fd < 0 && errno == EINVAL)
        fd = ::openat(dirFd, path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

void closeForCheck(int fd)
{
    Seam::closed(fd);
    ::close(fd);
}

int tryLock(int fd, int operation)
{
    if (injected(Call::Lock))
        return -1;
    return ::flock(fd, operation | LOCK_NB);
}

} // namespace FileSystemCalls
