// Thumbnails for a whole card as the window asks for them, against the floor
// for embedded previews (the first 256 KiB of every file) and against what a
// naive program does (every picture decoded in full). run.sh times the modes
// round by round with cold caches.
//
//   thumbnails_bench make-card <folder> [n] writes the card (n photos with an
//                                           EXIF thumbnail, n/10 without)
//   thumbnails_bench ordavo <folder>        every file through the helper
//   thumbnails_bench first <n> <folder>     the first n files (the tiles shown)
//   thumbnails_bench head256 <folder>       the first 256 KiB of every file
//   thumbnails_bench full <folder>          every picture decoded in full
#include "thumbnails/ThumbnailHelper.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exiv2/exiv2.hpp>

namespace {

QStringList filesOf(const QString& folder)
{
    QStringList files;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        files.append(folder + u'/' + name);
    return files;
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A 12-megapixel photo with detail a JPEG cannot squeeze away.
QImage photo()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x / 16) % 256, (y / 12) % 256, int(random.bounded(64)) + ((x + y) / 32) % 192);
    }
    return image;
}

bool withExif(const QString& path, const QImage& thumbnail)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Image.Make"] = "Bench";
        exif["Exif.Image.Model"] = "Bench 12";
        exif["Exif.Image.Orientation"] = uint16_t(1);
        const QByteArray small = encoded(thumbnail, "jpg", 85);
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(small.constData()),
                                                long(small.size()));
        image->writeMetadata();
        return true;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int makeCard(const QString& folder, int photos)
{
    QDir().mkpath(folder);
    const QImage picture = photo();
    const QByteArray jpeg = encoded(picture, "jpg", 92);
    // One photo as a camera writes it (EXIF thumbnail of 160 x 120), copied.
    const QString first = folder + QStringLiteral("/IMG_0000.JPG");
    if (!write(first, jpeg) ||
        !withExif(first, picture.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation)))
        return 1;
    QFile made(first);
    made.open(QIODevice::ReadOnly);
    const QByteArray withThumbnail = made.readAll();
    for (int i = 1; i < photos; ++i)
        write(folder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), withThumbnail);
    for (int i = 0; i < photos / 10; ++i)
        write(folder + QStringLiteral("/SCN_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), jpeg);
    return 0;
}

int throughHelper(const QStringList& files)
{
    ThumbnailLoader loader;
    qsizetype left = files.size();
    qsizetype made = 0;
    QObject::connect(&loader, &ThumbnailLoader::ready, [&](const QString&, const QImage& image) {
        made += image.isNull() ? 0 : 1;
        if (--left == 0)
            QCoreApplication::quit();
    });
    // As the window asks: a screen of tiles at a time, in the list's order.
    for (qsizetype at = 0; at < files.size(); at += 40)
        loader.request(files.mid(at, 40));
    if (left > 0)
        QCoreApplication::exec();
    std::fprintf(stderr, "%lld of %lld files with a thumbnail\n", qlonglong(made), qlonglong(files.size()));
    return 0;
}

int head256(const QStringList& files)
{
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (const QString& path : files) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            total += file.read(buffer.data(), buffer.size());
    }
    std::fprintf(stderr, "%lld bytes\n", qlonglong(total));
    return 0;
}

int full(const QStringList& files)
{
    qsizetype decoded = 0;
    for (const QString& path : files) {
        QImageReader reader(path);
        QImageReader::setAllocationLimit(0);
        const QImage image = reader.read();
        if (!image.isNull() &&
            !image.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation).isNull())
            ++decoded;
    }
    std::fprintf(stderr, "%lld pictures decoded\n", qlonglong(decoded));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (ThumbnailHelper::isCalled(argc, argv))
        return ThumbnailHelper::run(argc, argv);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == QStringLiteral("--noop"))
        return 0;
    if (args.size() < 3)
        return 2;
    const QString mode = args[1];
    if (mode == QStringLiteral("make-card"))
        return makeCard(args[2], args.size() > 3 ? std::max(1, args[3].toInt()) : 1000);
    if (mode == QStringLiteral("first") && args.size() == 4)
        return throughHelper(filesOf(args[3]).mid(0, args[2].toInt()));
    const QStringList files = filesOf(args[2]);
    if (mode == QStringLiteral("ordavo"))
        return throughHelper(files);
    if (mode == QStringLiteral("head256"))
        return head256(files);
    if (mode == QStringLiteral("full"))
        return full(files);
    return 2;
}
