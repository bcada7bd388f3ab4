#pragma once

#include "thumbnails/SharedThumbnailCache.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <optional>

// Where a thumbnail came from; None when no source gave one (the file shows
// the picture of its kind).
enum class ThumbnailSource : quint8
{
    None,
    SharedCache,
    Embedded,
    Decoded,
    VideoFrame,
};

// What the large preview tells beside the picture, where the file has it.
struct PictureDetails
{
    QSize size;
    QString camera;
    QDateTime taken;
};

struct Thumbnail
{
    QImage image;
    ThumbnailSource source = ThumbnailSource::None;
    PictureDetails details;
};

// One file's thumbnail, from the first source that gives one: the shared
// cache, the preview inside the file, the picture itself decoded at a
// fraction of its size, a frame of a video. What it made is written to the shared cache. Reads
// untrusted files: runs in the helper process, never in the window.
class ThumbnailMaker
{
public:
    // Without a cache nothing is looked up or written.
    explicit ThumbnailMaker(std::optional<SharedThumbnailCache> cache = SharedThumbnailCache());

    // Longest side at most pixels.
    Thumbnail make(const QString& path, int pixels) const;
    // A large picture for the preview, with the file's details; the shared
    // cache (thumbnails of 256 pixels at most) plays no part.
    Thumbnail makePreview(const QString& path, int pixels) const;
    static PictureDetails detailsOf(const QString& path);

    // The picture itself, decoded scaled and turned as EXIF says.
    static QImage decodeScaled(const QString& path, int pixels);

private:
    std::optional<SharedThumbnailCache> m_cache;
};
