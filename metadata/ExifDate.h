#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The moment a photo was taken from its EXIF data, read with exiv2: the
// original date and time, else the digitized one, else the image's own.
namespace ExifDate {

// In local time. A time with its offset to UTC (OffsetTimeOriginal and its
// kin) is that very moment; one without is taken as the local time it says.
// Nothing for a file exiv2 cannot read or without a date; never throws.
std::optional<QDateTime> read(const QString& path);

// "2024:05:17 21:14:03" (the separators are not looked at), with the digits
// of the fraction of a second and the offset ("+09:00"), either may be empty.
std::optional<QDateTime> parse(const QString& dateTime, const QString& subSeconds, const QString& offset);

} // namespace ExifDate
