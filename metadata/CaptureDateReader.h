#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// When a photo or video was taken, as the file itself says. A file that does
// not say, or cannot be read (missing, damaged, cut short, of a kind not
// known), has no capture date; asking never throws.
class CaptureDateReader
{
public:
    virtual ~CaptureDateReader() = default;
    // The moment, or nothing. Its date and time are those the camera showed:
    // a photo that records its offset to UTC keeps it; a photo without one,
    // and a video (whose header holds UTC), are in local time.
    virtual std::optional<QDateTime> captureDate(const QString& path) const = 0;
};
