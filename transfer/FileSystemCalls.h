#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

// The system calls of the transfer engine, in one place so that a test can
// make the n-th call of a kind fail with a chosen errno (a full disk, a failing
// fsync, a pulled card) without needing that fault on the real machine.
// Every function behaves like the system call it names: -1 and errno on failure.
namespace FileSystemCalls {

enum class Call
{
    Open,
    Close,
    Read,
    Write,
    CopyFileRange,
    Clone,
    Fsync,
    Syncfs,
    Rename,
    Link,
    Unlink,
    Futimens,
    Stat,
    Mkdir,
    Lock,
    ReadBack,
    Count
};

int openAt(int dirFd, const char* path, int flags, mode_t mode = 0);
int close(int fd);
ssize_t pread(int fd, void* buffer, size_t size, off_t offset);
ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset);
ssize_t copyFileRange(int inFd, off_t* inOffset, int outFd, off_t* outOffset, size_t size);
// ioctl FICLONE: the whole of source shares its blocks with target.
int cloneFile(int targetFd, int sourceFd);
int fsync(int fd);
int syncfs(int fd);
// Starts writing back a range without waiting; failures are of no consequence.
void startWriteback(int fd, off_t offset, off_t size);
// renameat2; flags 0 or RENAME_NOREPLACE.
int renameAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, unsigned flags = 0);
int linkAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath);
int unlinkAt(int dirFd, const char* path, int flags = 0);
int futimens(int fd, const struct timespec times[2]);
int fstat(int fd, struct stat* st);
int statAt(int dirFd, const char* path, struct stat* st, int flags = 0);
int mkdirAt(int dirFd, const char* path, mode_t mode);
// Reads a copy back from the destination to check it; pread otherwise.
ssize_t readBack(int fd, void* buffer, size_t size, off_t offset);
// flock without waiting: LOCK_EX or LOCK_SH, LOCK_NB added.
int tryLock(int fd, int operation);

// Test seam. From the nth call of the kind on (counted from 1 since the last
// clearFaults), count calls fail with error instead of being made; a
// negative count fails every call from the nth on.
void failCall(Call call, int nth, int error, int count = 1);
void clearFaults();
// Test seam for a disk that damages data: the nth read-back (counted like the
// faults) returns its data with one byte flipped, or half of it with the end
// of the file right after (a copy that lost its tail).
enum class Damage
{
    FlipByte,
    ShortRead
};
void damageReadBack(int nth, Damage damage);
// Calls of the kind made or failed since the last clearFaults.
int callCount(Call call);

} // namespace FileSystemCalls
