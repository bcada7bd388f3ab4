#pragma once

#include <QDateTime>
#include <QString>

struct TFormatSettings;

// Formats a moment by a date/time pattern (placeholders such as yyyy, mm, dd,
// hh, nn, ss, zzz, am/pm, quoted text) with the given regional settings.
// Never fails; the result holds at most MaxLength UTF-16 code units.
QString DateTimeToString(const QString& pattern, const QDateTime& dateTime, const TFormatSettings& settings);

inline constexpr qsizetype DateTimeToStringMaxLength = 256;
