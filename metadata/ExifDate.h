#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The moment a photo was taken from its EXIF data, read with exiv2: the
// original date and time, else the digitized one, else the image's own.
namespace ExifDate {

// The date and time as the camera's clock showed them. With its offset to
// UTC (OffsetTimeOriginal and its kin) they keep that offset, so the moment
// still compares right with others; without, they are taken as local time
// (a time the local clocks skip, at the offset they had before).
// Nothing for a file exiv2 cannot read or without a date; never throws.
std::optional<QDateTime> read(const QString& path);

// "2024:05:17 21:14:03" (the separators are not looked at), with the digits
// of the fraction of a second and the offset ("+09:00"), either may be empty.
std::optional<QDateTime> parse(const QString& dateTime, const QString& subSeconds, const QString& offset);

} // namespace ExifDate
