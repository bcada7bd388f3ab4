#include "platform/FileNames.h"
#include "platform/WindowsFiles.h"
#include "transfer/FileSystemSeam.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

// The transfer's system calls made of the Win32 file API. A descriptor is a
// number standing for a handle and the path it was opened by, so that names
// can be taken relative to an open folder as with openat.
//
// Every handle lets others read, write and delete: a file the engine holds
// open can still be renamed or removed by the engine itself, as on Linux.
// Locks sit on one byte far beyond any file's end, where they stop no read or
// write, and stand in for flock.

namespace FileSystemCalls {

using Seam::injected;

namespace {

struct Entry
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring path;
    bool folder = false;
    bool noFollow = false; // opened as the link itself
    bool writable = false;
    HANDLE folderLock = nullptr; // a folder's lock, owned while set
    // Read past the system's cache, in whole blocks through this buffer.
    std::shared_ptr<char> unbuffered;
};

constexpr int FirstFd = 3;
std::mutex tableMutex;
std::vector<Entry> table;

int add(Entry entry)
{
    const std::lock_guard lock(tableMutex);
    const auto free = std::find_if(table.begin(), table.end(),
                                   [](const Entry& e) { return e.handle == INVALID_HANDLE_VALUE; });
    if (free != table.end()) {
        *free = std::move(entry);
        return FirstFd + int(free - table.begin());
    }
    table.push_back(std::move(entry));
    return FirstFd + int(table.size()) - 1;
}

// A copy of the entry; an unknown descriptor has no handle.
Entry find(int fd)
{
    const std::lock_guard lock(tableMutex);
    const std::size_t index = std::size_t(fd - FirstFd);
    return fd >= FirstFd && index < table.size() ? table[index] : Entry{};
}

HANDLE take(int fd)
{
    const std::lock_guard lock(tableMutex);
    const std::size_t index = std::size_t(fd - FirstFd);
    if (fd < FirstFd || index >= table.size())
        return INVALID_HANDLE_VALUE;
    const HANDLE handle = table[index].handle;
    table[index] = Entry{};
    return handle;
}

// Ends a folder's lock the descriptor holds.
void unlockFolder(int fd)
{
    HANDLE lock = nullptr;
    {
        const std::lock_guard guard(tableMutex);
        const std::size_t index = std::size_t(fd - FirstFd);
        if (fd >= FirstFd && index < table.size())
            lock = std::exchange(table[index].folderLock, nullptr);
    }
    if (lock) {
        ::ReleaseMutex(lock);
        ::CloseHandle(lock);
    }
}

// Every handle lets others read, write and delete (see above).
HANDLE openPath(const std::wstring& path, DWORD access, DWORD creation, DWORD flags)
{
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, creation, flags, nullptr);
}

// The open entry of a descriptor; false with EBADF for one that is not open.
bool lookUp(int fd, Entry& entry)
{
    entry = find(fd);
    if (entry.handle != INVALID_HANDLE_VALUE)
        return true;
    errno = EBADF;
    return false;
}

// A request at a file offset of its own, leaving the handle's position alone.
OVERLAPPED overlappedAt(std::uint64_t offset)
{
    OVERLAPPED at = {};
    at.Offset = DWORD(offset & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(offset >> 32);
    return at;
}

int fail(DWORD error)
{
    errno = WindowsFiles::errnoOf(error);
    return -1;
}

int failLast()
{
    return fail(::GetLastError());
}

QByteArray lastPart(const char* path)
{
    QByteArray text(path);
    text.replace('\\', '/');
    return text.mid(text.lastIndexOf('/') + 1);
}

std::wstring pathOf(int dirFd, const char* path)
{
    if (dirFd == AT_FDCWD)
        return WindowsFiles::systemPath(QByteArray(path));
    const Entry folder = find(dirFd);
    // "." is the folder itself, as for openat: a path of the form \\?\ is
    // taken as it is, with no "." resolved.
    if (std::strcmp(path, ".") == 0)
        return folder.path;
    return WindowsFiles::childPath(folder.path, QByteArray(path));
}

constexpr std::int64_t EpochDifference = 116444736000000000LL; // 1601 to 1970 in 100 ns

struct timespec timeOf(std::int64_t ticks)
{
    const std::int64_t since = ticks - EpochDifference;
    std::int64_t seconds = since / 10000000;
    std::int64_t rest = since % 10000000;
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    struct timespec time = {};
    time.tv_sec = time_t(seconds);
    time.tv_nsec = long(rest * 100);
    return time;
}

std::int64_t ticksOf(const FILETIME& time)
{
    return std::int64_t((std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

FILETIME fileTimeOf(const struct timespec& time)
{
    const std::uint64_t ticks =
        std::uint64_t(std::int64_t(time.tv_sec) * 10000000 + time.tv_nsec / 100 + EpochDifference);
    return {DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)};
}

int statHandle(HANDLE handle, bool noFollow, Stat* st)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info))
        return failLast();
    *st = Stat{};
    st->st_dev = info.dwVolumeSerialNumber;
    st->st_ino = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    st->st_nlink = info.nNumberOfLinks;
    st->st_size = Offset((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    FILE_BASIC_INFO basic;
    if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        st->st_atim = timeOf(basic.LastAccessTime.QuadPart);
        st->st_mtim = timeOf(basic.LastWriteTime.QuadPart);
        st->st_ctim = timeOf(basic.ChangeTime.QuadPart);
    } else {
        st->st_atim = timeOf(ticksOf(info.ftLastAccessTime));
        st->st_mtim = timeOf(ticksOf(info.ftLastWriteTime));
        st->st_ctim = st->st_mtim;
    }
    // Only links and junctions are links; other reparse points (cloud
    // placeholders, deduplicated files) are files like any other.
    bool link = false;
    if (noFollow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        FILE_ATTRIBUTE_TAG_INFO tag;
        link = ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
               (tag.ReparseTag & 0x20000000u); // a name surrogate
    }
    if (link)
        st->st_mode = S_IFLNK;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        st->st_mode = S_IFDIR;
    else if (::GetFileType(handle) == FILE_TYPE_DISK)
        st->st_mode = S_IFREG;
    else
        st->st_mode = S_IFCHR;
    return 0;
}

ssize_t readAt(HANDLE handle, void* buffer, size_t size, Offset offset)
{
    OVERLAPPED at = overlappedAt(std::uint64_t(offset));
    DWORD done = 0;
    if (!::ReadFile(handle, buffer, DWORD(std::min<size_t>(size, 1u << 30)), &done, &at)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF)
            return 0;
        return fail(error);
    }
    return ssize_t(done);
}

// Reading a copy back past the cache asks for whole blocks at block offsets.
constexpr size_t Block = 4096;

ssize_t rawRead(int fd, void* buffer, size_t size, Offset offset)
{
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    // Windows refuses a read past its cache that is not whole blocks at a
    // block's offset into a block-aligned buffer; wine does not, so the rule
    // is kept here, where the tests under wine meet it.
    if (entry.unbuffered && (offset % Offset(Block) != 0 || size % Block != 0 ||
                             reinterpret_cast<std::uintptr_t>(buffer) % Block != 0)) {
        errno = EINVAL;
        return -1;
    }
    return readAt(entry.handle, buffer, size, offset);
}
constexpr size_t BounceSize = size_t(1) << 20;

// A disk whose blocks are larger than Block refuses such reads; the file is
// then read through the cache like any other.
void readThroughCache(int fd)
{
    const std::lock_guard lock(tableMutex);
    Entry& entry = table[std::size_t(fd - FirstFd)];
    const HANDLE cached = openPath(entry.path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (cached == INVALID_HANDLE_VALUE)
        return;
    ::CloseHandle(entry.handle);
    entry.handle = cached;
    entry.unbuffered.reset();
}

ssize_t readBackRaw(int fd, void* buffer, size_t size, Offset offset)
{
    const Entry entry = find(fd);
    if (!entry.unbuffered || offset % Offset(Block) != 0)
        return rawRead(fd, buffer, size, offset);
    const size_t want = std::min(size, BounceSize);
    const size_t blocks = (want + Block - 1) / Block * Block;
    const ssize_t done = readAt(entry.handle, entry.unbuffered.get(), blocks, offset);
    if (done < 0 && errno == EINVAL) {
        readThroughCache(fd);
        return rawRead(fd, buffer, size, offset);
    }
    if (done <= 0)
        return done;
    const size_t got = std::min(size_t(done), want);
    std::memcpy(buffer, entry.unbuffered.get(), got);
    return ssize_t(got);
}

// FlushFileBuffers wants a handle that may write; a file opened for reading
// (one already in the archive) is flushed through a handle of its own.
int flushFile(const std::wstring& path)
{
    const HANDLE handle = openPath(path, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE)
        return failLast();
    const bool flushed = ::FlushFileBuffers(handle);
    const DWORD error = flushed ? 0 : ::GetLastError();
    ::CloseHandle(handle);
    return flushed ? 0 : fail(error);
}

// Makes a folder's entries durable where the system allows it; Windows lets
// only some file systems and callers flush a folder, and a refusal is no
// write error: the entries are then as safe as the file system's own journal
// keeps them.
int flushFolder(const std::wstring& path)
{
    const HANDLE handle =
        openPath(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    const bool flushed = ::FlushFileBuffers(handle);
    const DWORD error = flushed ? 0 : ::GetLastError();
    ::CloseHandle(handle);
    if (flushed || error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_FUNCTION ||
        error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED)
        return 0;
    return fail(error);
}

} // namespace

int openAt(int dirFd, const char* path, int flags, unsigned)
{
    if (injected(Call::Open))
        return -1;
    const bool create = flags & O_CREAT;
    if (create && WindowsFiles::nameRefused(lastPart(path))) {
        errno = EINVAL;
        return -1;
    }
    Entry entry;
    entry.path = pathOf(dirFd, path);
    entry.folder = flags & O_DIRECTORY;
    entry.noFollow = flags & O_NOFOLLOW;
    DWORD access = GENERIC_READ;
    if (entry.folder)
        access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    else if ((flags & 3) == O_WRONLY)
        access = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
    else if ((flags & 3) == O_RDWR)
        access = GENERIC_READ | GENERIC_WRITE;
    entry.writable = access & GENERIC_WRITE;
    const DWORD creation = !create ? OPEN_EXISTING : (flags & O_EXCL) ? CREATE_NEW : OPEN_ALWAYS;
    const DWORD attributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS |
                             (entry.noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    entry.handle = openPath(entry.path, access, creation, attributes);
    if (entry.handle == INVALID_HANDLE_VALUE)
        return failLast();
    if (entry.folder) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(entry.handle, &info) ||
            !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ::CloseHandle(entry.handle);
            errno = ENOTDIR;
            return -1;
        }
    }
    return add(std::move(entry));
}

int close(int fd)
{
    Seam::closed(fd);
    unlockFolder(fd);
    const HANDLE handle = take(fd);
    if (injected(Call::Close)) {
        const int error = errno;
        ::CloseHandle(handle); // the descriptor is gone either way
        errno = error;
        return -1;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    return ::CloseHandle(handle) ? 0 : failLast();
}

ssize_t pread(int fd, void* buffer, size_t size, Offset offset)
{
    if (injected(Call::Read))
        return -1;
    return rawRead(fd, buffer, size, offset);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, Offset offset)
{
    if (injected(Call::Write))
        return -1;
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    OVERLAPPED at = overlappedAt(std::uint64_t(offset));
    DWORD done = 0;
    if (!::WriteFile(entry.handle, buffer, DWORD(std::min<size_t>(size, 1u << 30)), &done, &at))
        return failLast();
    return ssize_t(done);
}

// Written through the cache: a handle of its own without buffering would
// want every chunk, the end of the file too, in whole sectors.
ssize_t writePastCache(int fd, const void* buffer, size_t size, Offset offset)
{
    return pwrite(fd, buffer, size, offset);
}

ssize_t copyFileRange(int, Offset*, int, Offset*, size_t)
{
    if (injected(Call::CopyFileRange))
        return -1;
    errno = ENOSYS; // the engine copies through its own buffer instead
    return -1;
}

int cloneFile(int, int)
{
    if (injected(Call::Clone))
        return -1;
    errno = EOPNOTSUPP;
    return -1;
}

int fsync(int fd)
{
    if (injected(Call::Fsync))
        return -1;
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    if (entry.folder)
        return flushFolder(entry.path);
    if (!entry.writable)
        return flushFile(entry.path);
    return ::FlushFileBuffers(entry.handle) ? 0 : failLast();
}

int syncfs(int)
{
    if (injected(Call::Syncfs))
        return -1;
    errno = ENOSYS;
    return -1;
}

// Windows flushes a whole volume only for administrators: each file is
// flushed by itself.
bool syncfsCovers(int)
{
    return false;
}

void startWriteback(int, Offset, Offset) {}

int writeBackAndDrop(int)
{
    return injected(Call::WriteBack) ? -1 : 0;
}

void dropCache(int) {}

int renameAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, unsigned flags)
{
    if (injected(Call::Rename))
        return -1;
    // Windows always honours "no replace", so a refusal is never taken for a
    // missing RENAME_NOREPLACE (EINVAL on Linux): a refused name is EILSEQ.
    if (WindowsFiles::nameRefused(lastPart(newPath))) {
        errno = EILSEQ;
        return -1;
    }
    const std::wstring from = pathOf(oldDirFd, oldPath);
    const std::wstring to = pathOf(newDirFd, newPath);
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken, in any letter
    // case, stays as it is; without MOVEFILE_COPY_ALLOWED nothing is copied
    // behind the engine's back.
    // Onto its own name, letter case aside, Windows renames nothing and says
    // it succeeded; the name is taken, by the file itself.
    if ((flags & RENAME_NOREPLACE) && ::CompareStringOrdinal(from.c_str(), int(from.size()), to.c_str(),
                                                             int(to.size()), TRUE) == CSTR_EQUAL) {
        errno = EEXIST;
        return -1;
    }
    const DWORD how = MOVEFILE_WRITE_THROUGH | ((flags & RENAME_NOREPLACE) ? 0 : MOVEFILE_REPLACE_EXISTING);
    if (::MoveFileExW(from.c_str(), to.c_str(), how))
        return 0;
    failLast();
    if (errno == EINVAL)
        errno = EILSEQ;
    return -1;
}

int linkAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath)
{
    if (injected(Call::Link))
        return -1;
    const std::wstring from = pathOf(oldDirFd, oldPath);
    const std::wstring to = pathOf(newDirFd, newPath);
    return ::CreateHardLinkW(to.c_str(), from.c_str(), nullptr) ? 0 : failLast();
}

int unlinkAt(int dirFd, const char* path, int)
{
    if (injected(Call::Unlink))
        return -1;
    const std::wstring name = pathOf(dirFd, path);
    return ::DeleteFileW(name.c_str()) ? 0 : failLast();
}

int futimens(int fd, const struct timespec times[2])
{
    if (injected(Call::Futimens))
        return -1;
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    const FILETIME accessed = fileTimeOf(times[0]);
    const FILETIME modified = fileTimeOf(times[1]);
    return ::SetFileTime(entry.handle, nullptr, &accessed, &modified) ? 0 : failLast();
}

int fstat(int fd, Stat* st)
{
    if (injected(Call::Stat))
        return -1;
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    return statHandle(entry.handle, entry.noFollow, st);
}

int statAt(int dirFd, const char* path, Stat* st, int flags)
{
    if (injected(Call::Stat))
        return -1;
    const bool noFollow = flags & AT_SYMLINK_NOFOLLOW;
    const std::wstring name = pathOf(dirFd, path);
    const HANDLE handle =
        openPath(name, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                 FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0));
    if (handle == INVALID_HANDLE_VALUE)
        return failLast();
    const int result = statHandle(handle, noFollow, st);
    const int error = errno;
    ::CloseHandle(handle);
    errno = error;
    return result;
}

int mkdirAt(int dirFd, const char* path, unsigned)
{
    if (injected(Call::Mkdir))
        return -1;
    const std::wstring name = pathOf(dirFd, path);
    if (dirFd == AT_FDCWD && WindowsFiles::isRoot(QByteArray(path))) {
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        errno = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EEXIST
                                                                                                 : ENOENT;
        return -1;
    }
    if (WindowsFiles::nameRefused(lastPart(path))) {
        errno = EINVAL;
        return -1;
    }
    return ::CreateDirectoryW(name.c_str(), nullptr) ? 0 : failLast();
}

std::vector<QByteArray> listFolder(int dirFd, bool (*wanted)(const char* name))
{
    std::vector<QByteArray> names;
    const std::wstring pattern = WindowsFiles::childPath(find(dirFd).path, "*");
    WIN32_FIND_DATAW data;
    const HANDLE list = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (list == INVALID_HANDLE_VALUE)
        return names;
    do {
        const QByteArray name = FileNames::encode(QString::fromWCharArray(data.cFileName));
        if (name != "." && name != ".." && wanted(name.constData()))
            names.push_back(name);
    } while (::FindNextFileW(list, &data));
    ::FindClose(list);
    return names;
}

ssize_t readBack(int fd, void* buffer, size_t size, Offset offset)
{
    return Seam::readBack(fd, buffer, size, offset, readBackRaw);
}

// The check reads what the disk holds, not what the cache still remembers of
// the writing: the file is opened without buffering where that is possible.
int openForCheck(int dirFd, const char* path)
{
    Entry entry;
    entry.path = pathOf(dirFd, path);
    entry.unbuffered =
        std::shared_ptr<char>(static_cast<char*>(::_aligned_malloc(BounceSize, Block)), ::_aligned_free);
    entry.handle = INVALID_HANDLE_VALUE;
    if (entry.unbuffered) {
        entry.handle = openPath(entry.path, GENERIC_READ, OPEN_EXISTING,
                                FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN);
    }
    if (entry.handle == INVALID_HANDLE_VALUE) {
        entry.unbuffered.reset();
        entry.handle = openPath(entry.path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    }
    if (entry.handle == INVALID_HANDLE_VALUE)
        return failLast();
    return add(std::move(entry));
}

void closeForCheck(int fd)
{
    Seam::closed(fd);
    const HANDLE handle = take(fd);
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
}

namespace {

// Windows locks no byte of a folder: a folder's lock is a mutex of the
// session named after the folder's volume and index, so that every path to
// the folder meets the same one. A program that ends holding it leaves it
// abandoned, which the next one takes as free. A mutex belongs to a thread:
// the descriptor is closed on the thread that locked it.
int lockFolder(int fd, const Entry& entry)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(entry.handle, &info))
        return failLast();
    const std::wstring name =
        L"Local\\Ordavo-Ordner-" + std::to_wstring(info.dwVolumeSerialNumber) + L'-' +
        std::to_wstring((std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
    const HANDLE lock = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (!lock)
        return failLast();
    const DWORD waited = ::WaitForSingleObject(lock, 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        ::CloseHandle(lock);
        errno = EWOULDBLOCK;
        return -1;
    }
    {
        const std::lock_guard guard(tableMutex);
        const std::size_t index = std::size_t(fd - FirstFd);
        if (index < table.size() && !table[index].folderLock) {
            table[index].folderLock = lock;
            return 0;
        }
    }
    ::ReleaseMutex(lock); // locked through this descriptor already
    ::CloseHandle(lock);
    return 0;
}

} // namespace

int tryLock(int fd, int operation)
{
    if (injected(Call::Lock))
        return -1;
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    if (entry.folder)
        return lockFolder(fd, entry);
    OVERLAPPED at = overlappedAt(0x7FFFFFFFFFFFFFFEull);
    const DWORD how = LOCKFILE_FAIL_IMMEDIATELY | ((operation & LOCK_EX) ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (::LockFileEx(entry.handle, how, 0, 1, 0, &at))
        return 0;
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return fail(error);
}

} // namespace FileSystemCalls
