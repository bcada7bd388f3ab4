#pragma once

#include <QByteArray>
#include <chrono>
#include <ctime>
#include <vector>

#ifdef _WIN32
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#endif

// The system calls of the transfer engine, in one place so that a test can
// make the n-th call of a kind fail with a chosen errno (a full disk, a failing
// fsync, a pulled card) without needing that fault on the real machine.
// Every function behaves like the POSIX call it names: -1 and errno on
// failure. On Windows they are made of the Win32 file API: descriptors stand
// for handles, paths are UTF-8 with '/' or '\\', and Win32 errors are told as
// the nearest errno, so that the engine above is the same on both systems.
namespace FileSystemCalls {

#ifdef _WIN32
using Offset = std::int64_t;
using Device = std::uint64_t; // the volume's serial number
using Inode = std::uint64_t;  // the file's index on its volume
struct Stat
{
    Device st_dev = 0;
    Inode st_ino = 0;
    unsigned st_mode = 0;
    unsigned st_nlink = 0;
    Offset st_size = 0;
    struct timespec st_atim = {};
    struct timespec st_mtim = {};
    struct timespec st_ctim = {};
};
#else
using Offset = off_t;
using Device = dev_t;
using Inode = ino_t;
using Stat = struct stat;
#endif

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
    WriteBack,
    Count
};

int openAt(int dirFd, const char* path, int flags, unsigned mode = 0);
int close(int fd);
ssize_t pread(int fd, void* buffer, size_t size, Offset offset);
ssize_t pwrite(int fd, const void* buffer, size_t size, Offset offset);
// pwrite past the system's cache, straight to the drive, where the chunk lies
// on block borders and the file system takes such a write; through the cache
// otherwise (and where the system offers no such thing). The test seam counts
// and fails it as a write.
ssize_t writePastCache(int fd, const void* buffer, size_t size, Offset offset);
ssize_t copyFileRange(int inFd, Offset* inOffset, int outFd, Offset* outOffset, size_t size);
// ioctl FICLONE: the whole of source shares its blocks with target.
int cloneFile(int targetFd, int sourceFd);
int fsync(int fd);
int syncfs(int fd);
// Whether one syncfs of the folder's file system makes every file written
// there durable and reports their write errors.
bool syncfsCovers(int dirFd);
// Starts writing back a range without waiting; failures are of no consequence.
void startWriteback(int fd, Offset offset, Offset size);
// Waits until what was written to the file is on the device, then drops its
// pages from the cache. Durable it is not: neither the disk's own cache nor
// the file's entry is flushed. Where the system offers no such thing,
// nothing happens. -1 and errno for a write error, which the system tells
// once: a later fsync of the file returns 0.
int writeBackAndDrop(int fd);
// Drops the file's clean cached pages, so that what is read next comes from
// the device; where the system offers no such thing, nothing happens.
void dropCache(int fd);
// renameat2; flags 0 or RENAME_NOREPLACE.
int renameAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, unsigned flags = 0);
int linkAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath);
int unlinkAt(int dirFd, const char* path, int flags = 0);
int futimens(int fd, const struct timespec times[2]);
int fstat(int fd, Stat* st);
int statAt(int dirFd, const char* path, Stat* st, int flags = 0);
int mkdirAt(int dirFd, const char* path, unsigned mode);
// The names in a folder that wanted accepts; empty when it cannot be read.
std::vector<QByteArray> listFolder(int dirFd, bool (*wanted)(const char* name));
// Reads a copy back from the destination to check it; pread otherwise.
ssize_t readBack(int fd, void* buffer, size_t size, Offset offset);
// Opens and closes a file for reading it back, outside the counts of the
// test seam, so that a checking thread leaves the counts of the transfer's
// own calls alone.
int openForCheck(int dirFd, const char* path);
void closeForCheck(int fd);
// flock without waiting: LOCK_EX or LOCK_SH, LOCK_NB added.
int tryLock(int fd, int operation);

// Test seam. From the nth call of the kind on (counted from 1 since the last
// clearFaults), count calls fail with error instead of being made; a
// negative count fails every call from the nth on.
void failCall(Call call, int nth, int error, int count = 1);
// Test seam for an error of a library below (no memory, no thread): the nth
// call of the kind throws std::system_error with error instead.
void throwAt(Call call, int nth, int error);
// Test seam for a slow drive: every call of the kind waits this long first.
void delayCall(Call call, std::chrono::milliseconds delay);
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
// Test seam for the rule of a handle that reads past the system's cache (an
// unbuffered handle on Windows): a read-back at an offset that is not a
// multiple of block fails with EINVAL.
void alignReadBack(int block);
// Calls of the kind made or failed since the last clearFaults.
int callCount(Call call);

} // namespace FileSystemCalls

#ifdef _WIN32
// The POSIX flags the engine passes; Windows has no such flags of its own.
#define AT_FDCWD (-100)
#define AT_SYMLINK_NOFOLLOW 0x100
#define O_CLOEXEC 0
#define O_NOCTTY 0
#define O_NONBLOCK 0
#define O_DIRECTORY 0x200000
#define O_NOFOLLOW 0x400000
#define RENAME_NOREPLACE 1u
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#ifndef S_IFLNK
#define S_IFLNK 0xA000
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)
#endif
#endif
