#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Rules of the INI text that QSettings reads and writes, for the lines of the
// [General] section. The store writes its lines itself so that a refused write
// is the only thing it reports and hand-edited lines it does not touch stay as
// they are; what it writes is what QSettings would write for a text.
namespace IniText {

// A text value as QSettings writes a string: '@' doubled at the start, a text
// with a NUL as @String(...), escapes, UTF-8, quotes where needed.
QByteArray encodedValue(const QString& text);

// A key of the [General] section as QSettings writes it (ASCII letters and
// digits, '_', '-' and '.' stand for themselves; others are %-escaped).
QByteArray encodedKey(const QString& key);

// The text right of '=' on the last line of the [General] section (or before
// any section) whose key is `key`: as written in the file, without the blanks
// around it and without a comment after an unquoted ';'.
std::optional<QByteArray> rawValue(const QByteArray& data, const QByteArray& key);

// The file content with the line `key=value` in the [General] section: in
// place of the key's last line there (earlier ones removed), else added to the
// section, which is created when missing. Every other line stays as it is.
QByteArray withValue(const QByteArray& data, const QByteArray& key, const QByteArray& value);

} // namespace IniText
