#pragma once

#include "thumbnails/FileKind.h"

#include <QImage>

// The pictures a tile shows while it has no thumbnail: a placeholder while
// the thumbnail is on its way, the kind of file when none could be made.
// Square, Tile pixels a side, sharp at the screen's pixel ratio.
namespace ThumbnailPictures {

constexpr int Tile = 128;

QImage placeholder(qreal pixelRatio);
QImage kind(FileKind kind, qreal pixelRatio);

} // namespace ThumbnailPictures
