#include "metadata/ExifDate.h"

#include <QFile>
#include <exiv2/exiv2.hpp>
#include <mutex>

namespace ExifDate {

namespace {

// Where a date is found, best first, each with the tags that refine it.
struct DateTags
{
    const char* dateTime;
    const char* subSeconds;
    const char* offset;
};

constexpr DateTags Tags[] = {
    {"Exif.Photo.DateTimeOriginal", "Exif.Photo.SubSecTimeOriginal", "Exif.Photo.OffsetTimeOriginal"},
    // Some raw formats keep it in the first image's folder instead (TIFF/EP).
    {"Exif.Image.DateTimeOriginal", "Exif.Photo.SubSecTimeOriginal", "Exif.Photo.OffsetTimeOriginal"},
    {"Exif.Photo.DateTimeDigitized", "Exif.Photo.SubSecTimeDigitized", "Exif.Photo.OffsetTimeDigitized"},
    {"Exif.Image.DateTime", "Exif.Photo.SubSecTime", "Exif.Photo.OffsetTime"},
};

// Once per process, before the first file: exiv2 keeps quiet about damaged
// files (they simply have no date here), reads HEIF and CR3, and sets up its
// XMP parser, which is not safe to set up from two threads at once.
void setUpExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
#ifdef EXV_ENABLE_BMFF
        Exiv2::enableBMFF(true);
#endif
#ifdef EXV_HAVE_XMP_TOOLKIT
        Exiv2::XmpParser::initialize();
#endif
    });
}

// Windows: a narrow path would reach exiv2 in the ANSI code page, which has
// no letters for most names (Łódź, Москва, 東京 under a German Windows).
#if defined(_WIN32) && !defined(EXV_UNICODE_PATH)
#error "exiv2 must be built with wide paths (EXIV2_ENABLE_WIN_UNICODE) for Windows"
#endif

Exiv2::Image::AutoPtr open(const QString& path)
{
#ifdef _WIN32
    return Exiv2::ImageFactory::open(path.toStdWString(), false);
#else
    return Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString(), false);
#endif
}

QString text(const Exiv2::ExifData& data, const char* key)
{
    const auto it = data.findKey(Exiv2::ExifKey(key));
    if (it == data.end() || it->count() == 0)
        return {};
    return QString::fromStdString(it->toString()).trimmed();
}

int digitsAt(const QString& text, qsizetype at, qsizetype count, bool& ok)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const QChar c = i < text.size() ? text[i] : QChar();
        if (c < u'0' || c > u'9') {
            ok = false;
            return 0;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

std::optional<QDateTime> parse(const QString& dateTime, const QString& subSeconds, const QString& offset)
{
    // Cameras without a set clock write zeros or blanks; both fail here.
    bool ok = true;
    const QDate date(digitsAt(dateTime, 0, 4, ok), digitsAt(dateTime, 5, 2, ok),
                     digitsAt(dateTime, 8, 2, ok));
    int millisecond = 0;
    if (!subSeconds.isEmpty()) {
        bool subOk = true;
        const QString digits = (subSeconds + QStringLiteral("00")).left(3);
        millisecond = digitsAt(digits, 0, 3, subOk);
        if (!subOk)
            millisecond = 0;
    }
    const QTime time(digitsAt(dateTime, 11, 2, ok), digitsAt(dateTime, 14, 2, ok),
                     digitsAt(dateTime, 17, 2, ok), millisecond);
    if (!ok || !date.isValid() || !time.isValid() || date.year() < 1)
        return std::nullopt;

    // "+09:00" or "-05:30"; anything else leaves the time as the local time it
    // says. Never turned into the computer's zone: a trip's photos are named
    // after the days the camera showed there.
    bool offsetOk = offset.size() == 6 && (offset[0] == u'+' || offset[0] == u'-') && offset[3] == u':';
    const int hours = digitsAt(offset, 1, 2, offsetOk);
    const int minutes = digitsAt(offset, 4, 2, offsetOk);
    if (offsetOk && hours <= 14 && minutes < 60) {
        const int seconds = (offset[0] == u'-' ? -1 : 1) * (hours * 3600 + minutes * 60);
        return QDateTime(date, time, Qt::OffsetFromUTC, seconds);
    }
    const QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid())
        return local;
    // A time the clocks here skip (the hour of the change to summer time) is
    // no local time; a camera that does not change its clock writes it all
    // the same. Kept as written, at the offset of the day before.
    const QDateTime dayBefore(date.addDays(-1), time, Qt::LocalTime);
    if (!dayBefore.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::OffsetFromUTC, dayBefore.offsetFromUtc());
}

std::optional<QDateTime> read(const QString& path)
{
    try {
        setUpExiv2();
        const Exiv2::Image::AutoPtr image = open(path);
        if (!image.get())
            return std::nullopt;
        image->readMetadata();
        const Exiv2::ExifData& data = image->exifData();
        for (const DateTags& tags : Tags) {
            const QString dateTime = text(data, tags.dateTime);
            if (dateTime.isEmpty())
                continue;
            if (auto moment = parse(dateTime, text(data, tags.subSeconds), text(data, tags.offset)))
                return moment;
        }
    } catch (...) {
        // exiv2 reports a file it cannot read by throwing; such a file has no date.
    }
    return std::nullopt;
}

} // namespace ExifDate
