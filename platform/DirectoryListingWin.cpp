#include "platform/DirectoryListing.h"
#include "platform/FileNames.h"
#include "platform/WindowsFiles.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <utility>
#include <windows.h>

// Windows keeps the hidden and system marks with every entry, so the search
// reads them where it reads the names. Names are kept as the UTF-8 bytes
// FileNames uses, so the walk joins and matches them as on Linux.

namespace {

// A file time (100 ns since 1601) in whole seconds since 1970, rounded down
// as the transfer reads it.
qint64 secondsSince1970(const FILETIME& time)
{
    constexpr qint64 EpochDifference = 116444736000000000LL;
    const qint64 ticks =
        qint64((std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime) - EpochDifference;
    return ticks >= 0 ? ticks / 10000000 : -((-ticks + 9999999) / 10000000);
}

// A folder that cannot tell who it is gets a number of its own, apart from
// every volume's serial number.
std::atomic<std::uint64_t> folderSerial{0};

// The volume's serial number and the folder's file index: the same folder
// reached through a junction or a linked folder has the same pair, so a walk
// sees when it comes back into a folder it is already in.
std::pair<std::uint64_t, std::uint64_t> identityOf(const std::wstring& folder)
{
    const HANDLE handle = ::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info);
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
    if (!known)
        return {(std::uint64_t(1) << 63) | ++folderSerial, 0};
    return {info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

int marksOf(DWORD attributes)
{
    int marks = 0;
    if (attributes & FILE_ATTRIBUTE_HIDDEN)
        marks |= DirectoryListing::faHidden;
    if (attributes & FILE_ATTRIBUTE_SYSTEM)
        marks |= DirectoryListing::faSysFile;
    return marks;
}

} // namespace

int DirectoryListing::read(const char* nativePath, FolderMarks* marks)
{
    m_entries.clear();
    m_names.clear();
    m_device = 0;
    m_inode = 0;
    m_entryDevice = 0;
    m_folderAttributes = 0;

    // In the form that reaches past 260 characters: cards hold deep trees.
    std::wstring folder = WindowsFiles::systemPath(QByteArray(nativePath));
    if (folder.back() != L'\\')
        folder += L'\\';
    if (marks) {
        const DWORD own = ::GetFileAttributesW(folder.c_str());
        if (own == INVALID_FILE_ATTRIBUTES)
            return WindowsFiles::errnoOf(::GetLastError());
        m_folderAttributes = marksOf(own);
        if (m_folderAttributes != 0)
            return 0;
    }

    const std::wstring pattern = folder + L'*';
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // An empty drive root has not even "." to list.
        return error == ERROR_FILE_NOT_FOUND ? 0 : WindowsFiles::errnoOf(error);
    }
    const std::unique_ptr<void, BOOL (*)(HANDLE)> closer(find, &::FindClose);
    std::tie(m_device, m_inode) = identityOf(folder);
    // The listing gives no file index; the volume still tells a file on
    // another drive.
    if (!(m_device >> 63))
        m_entryDevice = m_device;

    do {
        const wchar_t* const name = data.cFileName;
        if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0')))
            continue;
        int attributes = marksOf(data.dwFileAttributes);
        // Junctions and linked folders are entered like folders; the walk
        // knows a folder it is already in by its identity.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            attributes |= faDirectory;
        if (name[0] == L'.')
            attributes |= faHidden;
        const QByteArray bytes = FileNames::encode(QString::fromWCharArray(name));
        Entry& entry = m_entries.emplace_back(Entry{m_names.size(), size_t(bytes.size()), attributes, 0});
        // A link's own size and time are not its file's.
        if (!(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            entry.size = qint64((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
            entry.modified = secondsSince1970(data.ftLastWriteTime);
        }
        m_names.append(bytes.constData(), size_t(bytes.size()));
    } while (::FindNextFileW(find, &data));
    return 0;
}

void DirectoryListing::FolderMarks::setCalls(const Calls*) {}

DirectoryListing::FolderMarks::FolderMarks() : m_calls{} {}

DirectoryListing::FolderMarks::Source DirectoryListing::FolderMarks::sourceOf(int, dev_t)
{
    return Source::None;
}

int DirectoryListing::FolderMarks::of(int, dev_t)
{
    return 0;
}
