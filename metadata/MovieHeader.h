#pragma once

#include <QDateTime>
#include <QIODevice>
#include <optional>

// The box structure of MP4 and QuickTime files (ISO/IEC 14496-12): a file is
// a row of boxes, each a 32-bit big-endian size and a four-letter type, with
// a 64-bit size after the type where the 32-bit one is 1, and a size of 0 for
// a last box that runs to the end of the file.
namespace MovieHeader {

// Whether the first bytes of a file look like the start of a box structure.
bool looksLikeBoxes(const QByteArray& head);

// Whether the file's brand (the first box, `ftyp`) is one of a still image in
// the same structure (HEIF, AVIF, Canon's CR3): those carry EXIF data.
bool isStillImage(const QByteArray& head);

// The creation time of moov/mvhd, in local time. Nothing where the file has
// no such box, it is cut short, or the time is 0 (a camera without a clock).
// Reads only the box headers on the way and the few bytes of the time.
std::optional<QDateTime> creationTime(QIODevice& file);

} // namespace MovieHeader
