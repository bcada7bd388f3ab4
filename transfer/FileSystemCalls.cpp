#include "transfer/FileSystemCalls.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <linux/fs.h>
#include <mutex>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace FileSystemCalls {

namespace {

struct Fault
{
    Call call;
    int first;
    int error;
    int count; // negative: no end
};

constexpr auto CallKinds = static_cast<std::size_t>(Call::Count);

std::array<std::atomic<int>, CallKinds> counters{};
std::atomic<bool> armed{false};
std::mutex faultMutex;
std::vector<Fault> faults;
struct Damaged
{
    int nth;
    Damage damage;
};
std::vector<Damaged> damages;
int endedFd = -1; // a copy that read back shorter than it was written

// Counts the call; true (with errno set) when a test wants it to fail.
bool injected(Call call)
{
    const int number = ++counters[static_cast<std::size_t>(call)];
    if (!armed.load(std::memory_order_acquire))
        return false;
    const std::lock_guard lock(faultMutex);
    for (const Fault& fault : faults) {
        if (fault.call != call || number < fault.first)
            continue;
        if (fault.count >= 0 && number >= fault.first + fault.count)
            continue;
        errno = fault.error;
        return true;
    }
    return false;
}

} // namespace

int openAt(int dirFd, const char* path, int flags, mode_t mode)
{
    if (injected(Call::Open))
        return -1;
    int fd;
    do
        fd = ::openat(dirFd, path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int close(int fd)
{
    if (armed.load(std::memory_order_acquire)) {
        const std::lock_guard lock(faultMutex);
        if (fd == endedFd)
            endedFd = -1;
    }
    if (injected(Call::Close)) {
        const int error = errno;
        ::close(fd); // the descriptor is gone either way
        errno = error;
        return -1;
    }
    return ::close(fd);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    if (injected(Call::Read))
        return -1;
    return ::pread(fd, buffer, size, offset);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
    if (injected(Call::Write))
        return -1;
    return ::pwrite(fd, buffer, size, offset);
}

ssize_t copyFileRange(int inFd, off_t* inOffset, int outFd, off_t* outOffset, size_t size)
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

void startWriteback(int fd, off_t offset, off_t size)
{
    ::sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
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

int fstat(int fd, struct stat* st)
{
    if (injected(Call::Stat))
        return -1;
    return ::fstat(fd, st);
}

int statAt(int dirFd, const char* path, struct stat* st, int flags)
{
    if (injected(Call::Stat))
        return -1;
    return ::fstatat(dirFd, path, st, flags);
}

int mkdirAt(int dirFd, const char* path, mode_t mode)
{
    if (injected(Call::Mkdir))
        return -1;
    return ::mkdirat(dirFd, path, mode);
}

ssize_t readBack(int fd, void* buffer, size_t size, off_t offset)
{
    if (injected(Call::ReadBack))
        return -1;
    const int number = counters[static_cast<std::size_t>(Call::ReadBack)].load();
    if (!armed.load(std::memory_order_acquire))
        return ::pread(fd, buffer, size, offset);
    const std::lock_guard lock(faultMutex);
    if (fd == endedFd && offset == 0)
        endedFd = -1; // a new reader with the same number starts from the top
    if (fd == endedFd)
        return 0;
    ssize_t n = ::pread(fd, buffer, size, offset);
    for (const Damaged& damaged : damages) {
        if (damaged.nth != number || n <= 0)
            continue;
        if (damaged.damage == Damage::FlipByte) {
            static_cast<unsigned char*>(buffer)[n / 2] ^= 0x10;
        } else {
            n /= 2;
            endedFd = fd;
        }
    }
    return n;
}

int tryLock(int fd, int operation)
{
    if (injected(Call::Lock))
        return -1;
    return ::flock(fd, operation | LOCK_NB);
}

void failCall(Call call, int nth, int error, int count)
{
    const std::lock_guard lock(faultMutex);
    faults.push_back({call, nth, error, count});
    armed.store(true, std::memory_order_release);
}

void damageReadBack(int nth, Damage damage)
{
    const std::lock_guard lock(faultMutex);
    damages.push_back({nth, damage});
    armed.store(true, std::memory_order_release);
}

void clearFaults()
{
    const std::lock_guard lock(faultMutex);
    faults.clear();
    damages.clear();
    endedFd = -1;
    armed.store(false, std::memory_order_release);
    for (auto& counter : counters)
        counter.store(0);
}

int callCount(Call call)
{
    return counters[static_cast<std::size_t>(call)].load();
}

} // namespace FileSystemCalls
