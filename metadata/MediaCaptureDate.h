#pragma once

#include "metadata/CaptureDateReader.h"

// Photos through their EXIF data, videos (MP4, MOV) through their movie
// header. The kind is told by the file's first bytes, not by its name.
class MediaCaptureDate final : public CaptureDateReader
{
public:
    std::optional<QDateTime> captureDate(const QString& path) const override;
};
