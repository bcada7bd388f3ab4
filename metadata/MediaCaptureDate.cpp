#include "metadata/MediaCaptureDate.h"

#include "metadata/ExifDate.h"
#include "metadata/MovieHeader.h"

#include <QFile>
#include <QFileInfo>

std::optional<QDateTime> MediaCaptureDate::captureDate(const QString& path) const
{
    // A pipe or a device named like a photo would block the reading.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(12);
    // Videos never go to exiv2: its movie reader knows QuickTime files only,
    // and only the movie header holds their date.
    if (MovieHeader::looksLikeBoxes(head) && !MovieHeader::isStillImage(head))
        return MovieHeader::creationTime(file);
    file.close();
    return ExifDate::read(path);
}
