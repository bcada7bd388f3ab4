/*
 * Turns requests and answers into bytes and back for both ends of a pipe. request() and
 * parseRequest() mirror each other, as do answer() and takeAnswer(), so a change to one layout
 * must be made in its partner too. Requests are text lines, while answers are length-driven binary
 * that may arrive in pieces. takeAnswer() therefore works on a growing buffer and consumes nothing
 * until a whole answer is there.
 */
#include "thumbnails/ThumbnailProtocol.h"

#include <QtEndian>
#include <cstring>

namespace ThumbnailProtocol {

namespace {

// Number, source, width and height: 17 bytes. The pixels follow directly.
constexpr qsizetype HeaderSize = 8 + 1 + 4 + 4;
// Details are a few short lines; more is a helper gone wrong.
constexpr quint32 MaxDetails = 64 * 1024;

QByteArray detailsText(const PictureDetails& details)
{
    if (!details.size.isValid() && details.camera.isEmpty() && !details.taken.isValid())
        return {};
    QByteArray text;
    if (details.size.isValid())
        text += "size\t" + QByteArray::number(details.size.width()) + 'x' +
                QByteArray::number(details.size.height()) + '\n';
    // Percent-encoded so that a tab or line break in the name cannot split the line.
    if (!details.camera.isEmpty())
        text += "camera\t" + details.camera.toUtf8().toPercentEncoding() + '\n';
    if (details.taken.isValid())
        text += "taken\t" + details.taken.toString(Qt::ISODate).toUtf8() + '\n';
    return text;
}

// Lines without a tab and unknown keys are skipped, so a malformed detail leaves its field empty
// or invalid instead of rejecting the answer.
PictureDetails parseDetails(const QByteArray& text)
{
    PictureDetails details;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        const QByteArray key = line.left(tab);
        const QByteArray value = line.mid(tab + 1);
        if (key == "size") {
            const QList<QByteArray> sides = value.split('x');
            if (sides.size() == 2)
                details.size = QSize(sides[0].toInt(), sides[1].toInt());
        } else if (key == "camera") {
            // Cut to 200 characters, since the text comes from the file.
            details.camera = QString::fromUtf8(QByteArray::fromPercentEncoding(value)).left(200);
        } else if (key == "taken") {
            details.taken = QDateTime::fromString(QString::fromUtf8(value), Qt::ISODate);
        }
    }
    return details;
}

} // namespace

// Number 7, 256 pixels and the path "/a b" give the fields 7, 256, t and %2Fa%20b, separated by
// tabs.
QByteArray request(const Request& request)
{
    return QByteArray::number(request.id) + '\t' + QByteArray::number(request.pixels) + '\t' +
           (request.preview ? "p" : "t") + '\t' + request.path.toUtf8().toPercentEncoding() + '\n';
}

std::optional<Request> parseRequest(const QByteArray& line)
{
    // Trimming removes only the line end: spaces and tabs of the path itself are still encoded
    // here.
    const QList<QByteArray> parts = line.trimmed().split('\t');
    if (parts.size() != 4 || (parts[2] != "p" && parts[2] != "t"))
        return std::nullopt;
    Request request;
    bool idOk = false;
    bool pixelsOk = false;
    request.id = parts[0].toULongLong(&idOk);
    request.pixels = parts[1].toInt(&pixelsOk);
    request.preview = parts[2] == "p";
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(parts[3]));
    if (!idOk || !pixelsOk || request.pixels <= 0 || request.pixels > MaxPixels || request.path.isEmpty())
        return std::nullopt;
    return request;
}

QByteArray answer(quint64 id, const Thumbnail& thumbnail)
{
    QImage image = thumbnail.image;
    // Sent as no picture, because takeAnswer() would call such a size invalid and the helper would
    // be ended for it.
    if (image.width() > MaxPixels || image.height() > MaxPixels)
        image = QImage();
    // Fixes the pixel format at four bytes, which both ends count on. A null image stays null with
    // sides of 0.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QByteArray details = detailsText(thumbnail.details);
    const qsizetype rowBytes = qsizetype(image.width()) * 4;
    // A 128x96 picture takes 17 + 49152 + 4 bytes plus its details; no picture and no details take
    // 21.
    QByteArray out(HeaderSize + rowBytes * image.height() + 4 + details.size(), Qt::Uninitialized);
    char* at = out.data();
    qToLittleEndian<quint64>(id, at);
    at[8] = char(image.isNull() ? ThumbnailSource::None : thumbnail.source);
    qToLittleEndian<quint32>(quint32(image.width()), at + 9);
    qToLittleEndian<quint32>(quint32(image.height()), at + 13);
    at += HeaderSize;
    for (int y = 0; y < image.height(); ++y, at += rowBytes)
        std::memcpy(at, image.constScanLine(y), size_t(rowBytes));
    qToLittleEndian<quint32>(quint32(details.size()), at);
    std::memcpy(at + 4, details.constData(), size_t(details.size()));
    return out;
}

Taken takeAnswer(QByteArray& received, Answer& answer)
{
    // The shortest answer is a header and a details length of zero.
    if (received.size() < HeaderSize + 4)
        return Taken::Incomplete;
    const char* at = received.constData();
    const quint64 id = qFromLittleEndian<quint64>(at);
    const auto source = quint8(at[8]);
    const quint32 width = qFromLittleEndian<quint32>(at + 9);
    const quint32 height = qFromLittleEndian<quint32>(at + 13);
    // Checked before any length is computed or awaited, so the pixels are bounded at 16 MiB and a
    // wrong header is refused at once. One side of 0 with the other set is refused too.
    if (width > MaxPixels || height > MaxPixels || (width == 0) != (height == 0) ||
        source > quint8(ThumbnailSource::VideoFrame))
        return Taken::Invalid;
    const qsizetype rowBytes = qsizetype(width) * 4;
    const qsizetype pixelsEnd = HeaderSize + rowBytes * qsizetype(height);
    if (received.size() < pixelsEnd + 4)
        return Taken::Incomplete;
    const quint32 detailsSize = qFromLittleEndian<quint32>(at + pixelsEnd);
    // Also refused before waiting, or a huge length would keep the buffer growing.
    if (detailsSize > MaxDetails)
        return Taken::Invalid;
    const qsizetype total = pixelsEnd + 4 + qsizetype(detailsSize);
    if (received.size() < total)
        return Taken::Incomplete;
    answer.id = id;
    answer.thumbnail = {};
    // Without pixels the source stays None, whatever the header said.
    if (width > 0) {
        QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(image.scanLine(y), at + HeaderSize + rowBytes * y, size_t(rowBytes));
        answer.thumbnail.image = std::move(image);
        answer.thumbnail.source = ThumbnailSource(source);
    }
    answer.thumbnail.details = parseDetails(received.mid(pixelsEnd + 4, detailsSize));
    // Last, since the pointer above refers to this buffer. Bytes of the next answer stay at the
    // front.
    received.remove(0, total);
    return Taken::Answer;
}

} // namespace ThumbnailProtocol
