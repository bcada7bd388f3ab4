/*
 * Produces a picture for one file by trying sources in an order that depends on its kind. make()
 * favours speed: cache, then embedded preview, then decoding, and it stores what it made.
 * makePreview() favours quality: it decodes photos first, uses the embedded preview as fallback
 * and adds the details. A null image means that no source worked.
 */
#include "thumbnails/ThumbnailMaker.h"

#include "metadata/MediaCaptureDate.h"
#include "thumbnails/EmbeddedPreview.h"
#include "thumbnails/FileKind.h"
#include "thumbnails/VideoFrame.h"

#include <QFileInfo>
#include <QImageReader>

ThumbnailMaker::ThumbnailMaker(std::optional<SharedThumbnailCache> cache) : m_cache(std::move(cache)) {}

Thumbnail ThumbnailMaker::make(const QString& path, int pixels) const
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    // Taken before the file is read: if it changes meanwhile, the stored entry carries the old
    // time and no longer matches.
    const qint64 mtime = info.lastModified().toSecsSinceEpoch();
    if (m_cache) {
        QImage cached = m_cache->find(path, mtime, pixels);
        if (!cached.isNull())
            return {std::move(cached), ThumbnailSource::SharedCache, {}};
    }

    Thumbnail made;
    const FileKind kind = fileKindOf(path);
    if (kind == FileKind::Photo || kind == FileKind::Raw) {
        made = {EmbeddedPreview::read(path, pixels), ThumbnailSource::Embedded, {}};
        // A photo whose thumbnail is far smaller than the tile is sharper
        // decoded; a RAW file's largest preview is the best there is.
        const int longest = std::max(made.image.width(), made.image.height());
        // Below six tenths of the size asked for, the photo is decoded. At 256 pixels a longest
        // side of 153 is decoded (1530 < 1536) and 154 is kept. Without an embedded preview the
        // side is 0, so decoding follows.
        if (kind == FileKind::Photo && longest * 10 < pixels * 6) {
            QImage decoded = decodeScaled(path, pixels);
            // If decoding fails, the small embedded picture stays.
            if (!decoded.isNull())
                made = {std::move(decoded), ThumbnailSource::Decoded, {}};
        }
    }
    if (kind == FileKind::Video)
        made = {VideoFrame::read(path, pixels), ThumbnailSource::VideoFrame, {}};
    // The source was set even if reading failed; the empty result resets it to None.
    if (made.image.isNull())
        return {};
    // The result is ignored: a cache that cannot be written does not cost the thumbnail.
    if (m_cache)
        m_cache->store(path, mtime, info.size(), made.image, pixels);
    return made;
}

Thumbnail ThumbnailMaker::makePreview(const QString& path, int pixels) const
{
    if (!QFileInfo(path).isFile())
        return {};
    Thumbnail made;
    const FileKind kind = fileKindOf(path);
    if (kind == FileKind::Photo)
        made = {decodeScaled(path, pixels), ThumbnailSource::Decoded, {}};
    if (made.image.isNull() && (kind == FileKind::Photo || kind == FileKind::Raw))
        made = {EmbeddedPreview::read(path, pixels), ThumbnailSource::Embedded, {}};
    if (kind == FileKind::Video)
        made = {VideoFrame::read(path, pixels), ThumbnailSource::VideoFrame, {}};
    // Set last, because each assignment above replaces the whole struct. Details are filled in
    // even when the image is null.
    made.details = detailsOf(path);
    return made;
}

PictureDetails ThumbnailMaker::detailsOf(const QString& path)
{
    PictureDetails details;
    if (fileKindOf(path) != FileKind::Video) {
        const EmbeddedPreview::Facts facts = EmbeddedPreview::factsOf(path);
        details.camera = facts.camera;
        details.size = facts.size;
        QImageReader reader(path);
        if (reader.size().isValid())
            details.size = reader.size();
        // EXIF orientations 5 to 8 include a quarter turn, so 6000x4000 is reported as 4000x6000.
        if (facts.orientation >= 5)
            details.size.transpose();
    }
    details.taken = MediaCaptureDate().captureDate(path).value_or(QDateTime());
    return details;
}

QImage ThumbnailMaker::decodeScaled(const QString& path, int pixels)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Read without decoding the picture, and before the EXIF turn; the target box is square, so
    // the turn does not affect the fit. At 256 pixels, 6000x4000 is decoded as 256x170.
    const QSize size = reader.size();
    // A JPEG decoder asked for a scaled size decodes only a fraction of the
    // picture's pixels.
    if (size.isValid() && (size.width() > pixels || size.height() > pixels))
        reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Catches formats whose size was not known beforehand.
    if (image.width() > pixels || image.height() > pixels)
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
