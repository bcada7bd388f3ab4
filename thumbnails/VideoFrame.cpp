/*
 * Extracts one frame of a video through libffmpegthumbnailer, or returns a null image when built
 * without it.
 */
#include "thumbnails/VideoFrame.h"

#include <QFile>

#ifdef ORDAVO_HAVE_FFMPEGTHUMBNAILER
#include <libffmpegthumbnailer/videothumbnailerc.h>
#endif

namespace VideoFrame {

bool available()
{
#ifdef ORDAVO_HAVE_FFMPEGTHUMBNAILER
    return true;
#else
    return false;
#endif
}

QImage read(const QString& path, int pixels)
{
#ifdef ORDAVO_HAVE_FFMPEGTHUMBNAILER
    video_thumbnailer* thumbnailer = video_thumbnailer_create();
    if (!thumbnailer)
        return {};
    image_data* data = video_thumbnailer_create_image_data();
    // Only the width is bounded here; a tall frame may come back higher and is scaled down below.
    video_thumbnailer_set_size(thumbnailer, pixels, 0);
    thumbnailer->thumbnail_image_type = Png;
    thumbnailer->seek_percentage = 10;
    thumbnailer->overlay_film_strip = 0;
    thumbnailer->maintain_aspect_ratio = 1;
    QImage frame;
    // Zero means success. The encoded name is a temporary that lives until this call returns.
    if (video_thumbnailer_generate_thumbnail_to_buffer(thumbnailer, QFile::encodeName(path).constData(),
                                                       data) == 0)
        frame.loadFromData(data->image_data_ptr, int(data->image_data_size), "png");
    // The frame has been decoded into its own memory by now, so the library's buffer can go. Both
    // objects are freed on failure as well.
    video_thumbnailer_destroy_image_data(data);
    video_thumbnailer_destroy(thumbnailer);
    if (frame.width() > pixels || frame.height() > pixels)
        frame = frame.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return frame;
#else
    Q_UNUSED(path);
    Q_UNUSED(pixels);
    return {};
#endif
}

} // namespace VideoFrame
