#include "platform/SysUtils.h"

#include "platform/FileNames.h"

#include <sys/stat.h>

namespace SysUtils {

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
    struct stat st = {};
    const QByteArray native = FileNames::encode(path);
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString includeTrailingPathDelimiter(const QString& path)
{
    if (path.isEmpty() || path.endsWith(PathDelimiter))
        return path;
    return path + PathDelimiter;
}

QString extractFileName(const QString& path)
{
    return path.mid(path.lastIndexOf(PathDelimiter) + 1);
}

} // namespace SysUtils
