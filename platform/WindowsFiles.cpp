/*
 * Builds the wide "\\?\" paths for Win32 calls, tests roots and names, and maps Win32 errors to
 * errno values. In systemPath a path is first decoded and given backslashes by wide, then passed
 * to GetFullPathNameW only if needsTidying asks for it, and last gets its prefix. childPath
 * extends such a result by one name without tidying again.
 */
#include "platform/WindowsFiles.h"

#include "platform/FileNames.h"

#include <QString>
#include <cerrno>
#include <windows.h>

namespace WindowsFiles {

namespace {

std::wstring wide(const QByteArray& utf8)
{
    const QString text = FileNames::decode(utf8);
    // The cast relies on wchar_t being 16 bits wide on Windows, the same as QString's UTF-16
    // units.
    std::wstring out(reinterpret_cast<const wchar_t*>(text.utf16()), std::size_t(text.size()));
    for (wchar_t& c : out) {
        // Behind "\\?\" the system no longer takes '/' for a separator, so it has to be replaced
        // here.
        if (c == L'/')
            c = L'\\';
    }
    return out;
}

// Whether the path has parts the system would tidy: "." or "..", doubled
// separators, or is not absolute.
bool needsTidying(const std::wstring& path)
{
    // The backslash is required: "C:name" is relative to the current directory of drive C and
    // counts as not absolute.
    const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
    const bool share = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?';
    if (!drive && !share)
        return true;
    // Starts behind the root, so that the two leading backslashes of a share are not taken for a
    // doubled separator.
    for (std::size_t i = share ? 2 : 3; i < path.size(); ++i) {
        if (path[i] != L'\\')
            continue;
        if (path[i - 1] == L'\\')
            return true;
        // The part that ends at this separator: in "C:\a\..\b" the backslash at index 7 gives
        // start 5 and the part "..".
        const std::size_t start = path.rfind(L'\\', i - 1) + 1;
        const std::wstring part = path.substr(start, i - start);
        if (part == L"." || part == L"..")
            return true;
    }
    // The loop only looks at parts followed by a separator; the last one, as in "C:\a\..", is
    // checked here.
    const std::size_t last = path.rfind(L'\\') + 1;
    const std::wstring tail = path.substr(last);
    return tail == L"." || tail == L"..";
}

} // namespace

std::wstring systemPath(const QByteArray& path)
{
    std::wstring text = wide(path);
    // Already in the final form; a second prefix would break it. Since wide has run, "//?/" is
    // recognised too.
    if (text.rfind(L"\\\\?\\", 0) == 0)
        return text;
    if (needsTidying(text)) {
        // With no buffer the call returns the size needed including the closing NUL; the second
        // call returns the length without it. Success is therefore length < size, and after a
        // failure the text stays untidied.
        const DWORD size = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
        if (size > 0) {
            std::wstring full(size, L'\0');
            const DWORD length = ::GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
            if (length > 0 && length < size) {
                full.resize(length);
                text = std::move(full);
            }
        }
    }
    // A share takes the UNC form, its two backslashes dropped: "\\server\share\x" becomes
    // "\\?\UNC\server\share\x".
    if (text.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + text.substr(2);
    if (text.size() == 2 && text[1] == L':')
        text += L'\\';
    return L"\\\\?\\" + text;
}

std::wstring childPath(const std::wstring& folder, const QByteArray& name)
{
    // The folder is expected to come from systemPath; the name is appended untidied, so a trailing
    // dot or blank in it survives.
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path + wide(name);
}

bool isRoot(const QByteArray& path)
{
    QByteArray text = path;
    text.replace('\\', '/');
    // Makes "C:\" and "C:" alike, and lets a share root end in a separator; a lone "/" is kept.
    while (text.endsWith('/') && text.size() > 1)
        text.chop(1);
    if (text.size() == 2 && text[1] == ':')
        return true;
    if (!text.startsWith("//"))
        return false;
    // "//server/share" and nothing after it
    const qsizetype server = text.indexOf('/', 2);
    // The first slash after the server name must exist and have none after it: "//server/share"
    // passes, "//server" and "//server/share/x" do not. Requiring more than 2 rules out an empty
    // server name.
    return server > 2 && text.indexOf('/', server + 1) < 0;
}

bool nameRefused(const QByteArray& name)
{
    if (name.isEmpty() || name.contains('/') || FileNames::hasCharacterWindowsRefuses(name))
        return true;
    // Device names, with or without an extension.
    const QByteArray stem = name.left(name.indexOf('.')).trimmed().toUpper();
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* device : devices) {
        if (stem == device)
            return true;
    }
    // Only one digit from 1 to 9 counts, so the stems COM0 and COM10 are not matched.
    return stem.size() == 4 && (stem.startsWith("COM") || stem.startsWith("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

// Takes the code as an argument, so callers must fetch GetLastError before another call overwrites
// it. The result is never 0: any code not listed, even ERROR_SUCCESS, becomes EIO.
int errnoOf(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    // The file is in use elsewhere, which is kept apart from missing rights (EACCES).
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case 1295: // ERROR_DISK_QUOTA_EXCEEDED
        return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    // A drive or network connection that is absent or has gone is told apart from a missing file
    // (ENOENT) and a failed transfer (EIO).
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
        return ENODEV;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return EOPNOTSUPP;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    default: // ERROR_CRC, ERROR_SECTOR_NOT_FOUND, ERROR_IO_DEVICE and the rest
        return EIO;
    }
}

} // namespace WindowsFiles
