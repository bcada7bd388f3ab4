#pragma once

#include "MediaFixtures.h"

#include <QByteArray>
#include <exiv2/exiv2.hpp>

// A photo given its date here with exiv2, as a camera writes it: the
// undated photo of the resources with DateTimeOriginal and, where given,
// the offset to UTC of the camera's clock (OffsetTimeOriginal).
namespace MediaFixtures {

inline QByteArray datedPhoto(const QByteArray& dateTime, const QByteArray& offset = {})
{
    const QByteArray undated = photo(QStringLiteral("no-date.jpg"));
    const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte*>(undated.constData()), long(undated.size()));
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Photo.DateTimeOriginal"] = dateTime.toStdString();
    if (!offset.isEmpty())
        exif["Exif.Photo.OffsetTimeOriginal"] = offset.toStdString();
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf bytes = io.read(long(io.size()));
    return QByteArray(reinterpret_cast<const char*>(bytes.pData_), bytes.size_);
}

} // namespace MediaFixtures
