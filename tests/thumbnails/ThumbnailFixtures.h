#pragma once

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <exiv2/exiv2.hpp>
#include <optional>

// Photos made by the tests: one colour each, so that a thumbnail shows which
// picture it came from (the EXIF thumbnail is another colour than the photo).
namespace ThumbnailFixtures {

inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QImage filled(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A JPEG of one colour; with an orientation and an EXIF thumbnail of another
// colour when asked, written by exiv2 as a camera would.
inline bool jpeg(const QString& path, QSize size, const QColor& colour, int orientation = 0,
                 std::optional<QImage> thumbnail = std::nullopt)
{
    if (!write(path, encoded(filled(size, colour), "jpg")))
        return false;
    if (orientation == 0 && !thumbnail)
        return true;
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Image.Make"] = "Testkamera";
        if (orientation != 0)
            exif["Exif.Image.Orientation"] = uint16_t(orientation);
        if (thumbnail) {
            const QByteArray small = encoded(*thumbnail, "jpg");
            Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(small.constData()),
                                                    long(small.size()));
        }
        image->writeMetadata();
        return true;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

// The colour in the middle of a picture, to the nearest of red, green, blue.
inline QString colourOf(const QImage& image)
{
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    if (c.red() > 160 && c.green() < 100 && c.blue() < 100)
        return QStringLiteral("red");
    if (c.green() > 160 && c.red() < 100 && c.blue() < 100)
        return QStringLiteral("green");
    if (c.blue() > 160 && c.red() < 100 && c.green() < 100)
        return QStringLiteral("blue");
    return QStringLiteral("other");
}

} // namespace ThumbnailFixtures
