#pragma once

#include <QString>

// Small text and path rules of the run-time library that several units share.
namespace SysUtils {

// The separator the program puts into paths it builds: Windows' backslash, or
// the slash that takes its place on Linux.
#ifdef Q_OS_WIN
inline constexpr QChar PathDelimiter = u'\\';
#else
inline constexpr QChar PathDelimiter = u'/';
#endif

// Removes every leading and trailing character of code U+0020 or below.
QString trim(const QString& text);

// True when the text is empty after trim().
bool isBlank(const QString& text);

// True exactly when the path names an existing directory (links followed);
// false for empty text and for files. Relative paths resolve against the
// current directory.
bool directoryExists(const QString& path);

// True when both paths name existing folders on one file system (one
// device, or on Windows one volume); false when either is missing.
bool sameDrive(const QString& a, const QString& b);

// The path with one trailing separator, unless it is empty or already ends in
// one (on Windows, '/' counts as one too: "E:/" gets no second).
QString includeTrailingPathDelimiter(const QString& path);

// The part after the last separator ('\\' or '/' on Windows), or the whole
// text when it has none.
QString extractFileName(const QString& path);

} // namespace SysUtils
