/*
 * Trims text and answers questions about paths, keeping nothing between calls, so each folder
 * check asks the system anew. The folder checks first encode the QString to native bytes with
 * FileNames::encode; on Windows these go through WindowsFiles::systemPath to the wide Win32 calls.
 * sameDrive first requires directoryExists for both paths, then compares volume serials or device
 * numbers.
 */
#include "platform/SysUtils.h"

#include "platform/FileNames.h"

#ifdef Q_OS_WIN
#include "platform/WindowsFiles.h"

#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace SysUtils {

namespace {

bool isSeparator(QChar c)
{
#ifdef Q_OS_WIN
    return c == u'\\' || c == u'/';
#else
    return c == PathDelimiter;
#endif
}

} // namespace

QString trim(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Compares the bare code, so control characters go too, while a no-break space (U+00A0) stays,
    // unlike with QString::trimmed().
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

bool isBlank(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x20)
            return false;
    }
    return true;
}

bool directoryExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = FileNames::encode(path);
#ifdef Q_OS_WIN
    // The C library's stat would read the bytes in the ANSI code page.
    const DWORD attributes = ::GetFileAttributesW(WindowsFiles::systemPath(native).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would also be found
    // for a missing path.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat st = {};
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

#ifdef Q_OS_WIN
namespace {

// The serial number of the volume that holds the folder.
bool volumeSerial(const QString& path, DWORD& serial)
{
    // Desired access 0 is enough to query the volume; without FILE_FLAG_BACKUP_SEMANTICS
    // CreateFileW opens no directories.
    const HANDLE handle = ::CreateFileW(WindowsFiles::systemPath(FileNames::encode(path)).c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool ok =
        ::GetVolumeInformationByHandleW(handle, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
    ::CloseHandle(handle);
    return ok;
}

} // namespace
#endif

bool sameDrive(const QString& a, const QString& b)
{
    // The calls below would succeed for plain files as well; this check limits the answer to
    // folders.
    if (!directoryExists(a) || !directoryExists(b))
        return false;
#ifdef Q_OS_WIN
    DWORD first = 0, second = 0;
    return volumeSerial(a, first) && volumeSerial(b, second) && first == second;
#else
    struct stat first = {}, second = {};
    return ::stat(FileNames::encode(a).constData(), &first) == 0 &&
           ::stat(FileNames::encode(b).constData(), &second) == 0 && first.st_dev == second.st_dev;
#endif
}

QString includeTrailingPathDelimiter(const QString& path)
{
    if (path.isEmpty() || isSeparator(path.back()))
        return path;
    return path + PathDelimiter;
}

QString extractFileName(const QString& path)
{
    qsizetype i = path.size();
    // Stops just after the last separator: "a/b" gives "b", and "a/b/" gives an empty text.
    while (i > 0 && !isSeparator(path.at(i - 1)))
        --i;
    return path.mid(i);
}

} // namespace SysUtils
