#pragma once

#include <QImage>
#include <QString>

// The pictures a photo carries beside itself, read through exiv2: the EXIF
// thumbnail of a JPEG, the previews of a RAW file. Turned as the camera
// recorded (EXIF orientation) and scaled down to the size asked for.
namespace EmbeddedPreview {

// The smallest preview whose longest side comes near the size asked for,
// else the largest there is; null when the file has none or exiv2 cannot
// read it.
QImage read(const QString& path, int pixels);

// The EXIF orientation (1 to 8) of the file, 1 when it has none.
int orientationOf(const QString& path);

// What the metadata says of the picture: its pixel size as stored (before
// turning), the camera, the orientation.
struct Facts
{
    QSize size;
    QString camera;
    int orientation = 1;
};
Facts factsOf(const QString& path);

// The picture turned and mirrored as EXIF orientation says.
QImage oriented(const QImage& image, int orientation);

} // namespace EmbeddedPreview
