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
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat st = {};
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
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
    while (i > 0 && !isSeparator(path.at(i - 1)))
        --i;
    return path.mid(i);
}

} // namespace SysUtils
