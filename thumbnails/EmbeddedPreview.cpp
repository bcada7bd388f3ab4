/*
 * Opens a photo through exiv2 and draws on its metadata for a small upright picture, its
 * orientation or a few facts. Each call that takes a path opens the file afresh and keeps nothing
 * for the next. The helpers let exceptions pass; the public functions catch them and answer with a
 * null image, orientation 1 or the facts gathered so far. Reading a preview goes from choosing a
 * size through decoding and scaling to turning, which comes last and works on the image alone.
 */
#include "thumbnails/EmbeddedPreview.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTransform>
#include <exiv2/exiv2.hpp>
#include <mutex>

namespace {

// Called before every open; call_once lets threads arrive together while the process-wide settings
// are made only once.
void setUpExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Damaged files simply have no preview here.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
#ifdef EXV_ENABLE_BMFF
        // Without this, exiv2 built with BMFF support still refuses files in that container, such
        // as CR3 and HEIC.
        Exiv2::enableBMFF(true);
#endif
    });
}

Exiv2::Image::AutoPtr open(const QString& path)
{
    setUpExiv2();
#if defined(_WIN32) && defined(EXV_UNICODE_PATH)
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdWString(), false);
#else
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString(), false);
#endif
    // The image holds no EXIF data or previews until this has run. It throws on files it cannot
    // read.
    image->readMetadata();
    return image;
}

int orientationIn(const Exiv2::ExifData& data)
{
    const auto it = data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    // An entry without values would give toLong nothing to read. Numbers outside 1 to 8 also
    // become 1, which oriented leaves unturned.
    if (it == data.end() || it->count() == 0)
        return 1;
    const long value = it->toLong();
    return value >= 1 && value <= 8 ? int(value) : 1;
}

// A preview this much smaller than asked for still looks sharp enough in a
// tile; a camera's EXIF thumbnail (160 pixels) serves a 128-pixel tile.
bool nearEnough(const Exiv2::PreviewProperties& preview, int pixels)
{
    // Sixty percent in whole numbers: 160 pixels serve a request for 256 (1600 against 1536) but
    // not for 300 (1800).
    return std::max(preview.width_, preview.height_) * 10 >= uint32_t(pixels) * 6;
}

} // namespace

namespace EmbeddedPreview {

QImage read(const QString& path, int pixels)
{
    try {
        const Exiv2::Image::AutoPtr image = open(path);
        Exiv2::PreviewManager previews(*image);
        // Sorted by size, smallest first.
        const Exiv2::PreviewPropertiesList list = previews.getPreviewProperties();
        if (list.empty())
            return {};
        // Stands if no preview is near enough. chosen points into list, which must therefore
        // outlive it.
        const Exiv2::PreviewProperties* chosen = &list.back();
        for (const Exiv2::PreviewProperties& preview : list) {
            if (nearEnough(preview, pixels)) {
                chosen = &preview;
                break;
            }
        }
        const Exiv2::PreviewImage preview = previews.getPreviewImage(*chosen);
        QByteArray bytes(reinterpret_cast<const char*>(preview.pData()), qsizetype(preview.size()));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        // Only ever scales down: 1600 x 1200 for 320 becomes 320 x 240, while a smaller preview
        // keeps its size. The size must be set before read. As the limit is a square, a later
        // quarter turn still fits it.
        if (size.isValid() && (size.width() > pixels || size.height() > pixels))
            reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatio));
        const QImage picture = reader.read();
        if (picture.isNull())
            return {};
        // The orientation comes from the photo's metadata, not the preview's; QImageReader does
        // not turn by itself unless told to, so the picture is turned once.
        return oriented(picture, orientationIn(image->exifData()));
    } catch (const Exiv2::AnyError&) {
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

int orientationOf(const QString& path)
{
    try {
        return orientationIn(open(path)->exifData());
    } catch (const Exiv2::AnyError&) {
        return 1;
    } catch (const std::exception&) {
        return 1;
    }
}

Facts factsOf(const QString& path)
{
    Facts facts;
    // Fields are filled in turn, so an exception midway keeps those already set and leaves the
    // rest at their defaults.
    try {
        const Exiv2::Image::AutoPtr image = open(path);
        const Exiv2::ExifData& data = image->exifData();
        facts.orientation = orientationIn(data);
        if (image->pixelWidth() > 0 && image->pixelHeight() > 0)
            facts.size = QSize(image->pixelWidth(), image->pixelHeight());
        const auto text = [&data](const char* key) {
            const auto it = data.findKey(Exiv2::ExifKey(key));
            return it == data.end() || it->count() == 0 ? QString()
                                                        : QString::fromStdString(it->toString()).trimmed();
        };
        // Only the maker's first word is compared: "Acme Corporation" with "ACME X1" stays "ACME
        // X1", with "X1" it becomes "Acme Corporation X1". Without a model the maker stands alone.
        const QString make = text("Exif.Image.Make");
        facts.camera = text("Exif.Image.Model");
        // Most models name their maker already ("Canon EOS R6").
        if (!make.isEmpty() && !facts.camera.startsWith(make.section(u' ', 0, 0), Qt::CaseInsensitive))
            facts.camera = (make + u' ' + facts.camera).trimmed();
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
    return facts;
}

QImage oriented(const QImage& image, int orientation)
{
    QTransform turn;
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        turn.rotate(180);
        break;
    case 4:
        return image.mirrored(false, true);
    case 5:
        // Positive angles turn clockwise. Turn first, then mirror: the other way round, 5 would
        // come out as 7 and 7 as 5.
        turn.rotate(90);
        return image.transformed(turn).mirrored(true, false);
    case 6:
        turn.rotate(90);
        break;
    case 7:
        turn.rotate(270);
        return image.transformed(turn).mirrored(true, false);
    case 8:
        turn.rotate(270);
        break;
    // Covers 1 and any number outside the EXIF range.
    default:
        return image;
    }
    return image.transformed(turn);
}

} // namespace EmbeddedPreview
