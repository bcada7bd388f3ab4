#pragma once

#include <QImage>
#include <QString>

// A representative frame of a video, through libffmpegthumbnailer (which
// skips black and blank frames at the start); null where the library is not
// part of the build or cannot read the video.
namespace VideoFrame {

bool available();
QImage read(const QString& path, int pixels);

} // namespace VideoFrame
