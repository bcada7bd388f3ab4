#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QtEndian>

// Photos made once with exiftool (in the test's resources), and videos built
// here box by box, for the capture-date reader and the transfers that use it.
namespace MediaFixtures {

// The bytes of a photo from the resources, with one text of it replaced by
// another of the same length (another date, zeros for a camera without clock).
inline QByteArray photo(const QString& name, const QByteArray& from = {}, const QByteArray& to = {})
{
    QFile file(QStringLiteral(":/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    QByteArray data = file.readAll();
    if (!from.isEmpty()) {
        Q_ASSERT(from.size() == to.size() && data.count(from) == 1);
        data.replace(from, to);
    }
    return data;
}

inline QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline QByteArray bigEndian64(quint64 value)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline QByteArray box(const char* type, const QByteArray& body)
{
    return bigEndian32(quint32(8 + body.size())) + QByteArray(type, 4) + body;
}

// A box with its size in 64 bits after the type.
inline QByteArray largeBox(const char* type, const QByteArray& body)
{
    return bigEndian32(1) + QByteArray(type, 4) + bigEndian64(quint64(16 + body.size())) + body;
}

inline QByteArray fileType(const char* brand)
{
    return box("ftyp", QByteArray(brand, 4) + bigEndian32(0x200) + QByteArray(brand, 4) + "isom");
}

// Seconds since 1904-01-01 00:00 UTC, as the movie header counts.
inline quint64 movieSeconds(const QDateTime& moment)
{
    return quint64(moment.toSecsSinceEpoch() + 2082844800);
}

// A movie header of version 0 (32-bit times) or 1 (64-bit times).
inline QByteArray movieHeader(int version, quint64 created)
{
    QByteArray body = bigEndian32(quint32(version) << 24);
    if (version == 1)
        body += bigEndian64(created) + bigEndian64(created) + bigEndian32(600) + bigEndian64(6000);
    else
        body += bigEndian32(quint32(created)) + bigEndian32(quint32(created)) + bigEndian32(600) +
                bigEndian32(6000);
    body += QByteArray(80, '\0'); // rate, volume, matrix, next track
    return box("mvhd", body);
}

// The most common card video: brand, media data, then the movie box.
inline QByteArray video(const QDateTime& taken)
{
    return fileType("mp42") + box("mdat", QByteArray(2000, 'v')) +
           box("moov", movieHeader(0, movieSeconds(taken)) + box("trak", QByteArray(40, 't')));
}

} // namespace MediaFixtures
