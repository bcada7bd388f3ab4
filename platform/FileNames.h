#pragma once

#include <QByteArray>
#include <QString>

// File names on Linux are bytes. Names from old cameras are often not valid
// UTF-8; Qt's own decoding would turn such bytes into U+FFFD and the path
// could never be opened again. Here every byte that is not part of valid UTF-8
// becomes a lone low surrogate U+DC80..U+DCFF, which valid UTF-8 can never
// produce, so encode(decode(bytes)) gives back the very same bytes.
namespace FileNames {

QString decode(const char* bytes, qsizetype length);
// Appends the decoded name to out, without a temporary for plain ASCII names.
void appendDecoded(QString& out, const char* bytes, qsizetype length);
QString decode(const QByteArray& bytes);
QByteArray encode(const QString& name);
// A character that FAT, exFAT and NTFS under Windows refuse in a name (control
// characters and " * : < > ? \ |), or a trailing dot or blank.
bool hasCharacterWindowsRefuses(const QByteArray& name);

} // namespace FileNames
