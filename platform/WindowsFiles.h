#pragma once

#include <QByteArray>
#include <string>

// What the Windows file code shares: paths in the form that reaches past 260
// characters, and Win32 errors told as the errno the rest of the program
// knows. Windows only.
namespace WindowsFiles {

// An absolute path ('/' or '\\' as separators, UTF-8 as FileNames makes it)
// as the wide "\\?\" path the Win32 calls take at any length. A path that
// needs no tidying is taken as it stands: the system's own tidying would
// drop trailing dots and blanks and so name another file.
std::wstring systemPath(const QByteArray& path);
// A folder's system path joined with a name in it.
std::wstring childPath(const std::wstring& folder, const QByteArray& name);
// A drive's or share's root ("C:", "C:\", "\\server\share"): never created.
bool isRoot(const QByteArray& path);
// A name Windows refuses, or takes only through "\\?\" so that no other
// program could open it: forbidden characters, a trailing dot or blank, a
// device name (CON, NUL, COM1, ...).
bool nameRefused(const QByteArray& name);
// The errno nearest to a Win32 error (GetLastError).
int errnoOf(unsigned long error);

} // namespace WindowsFiles
