#include "app/ThumbnailPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace ThumbnailPictures {

namespace {

QImage canvas(qreal pixelRatio)
{
    const int side = qRound(Tile * pixelRatio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without the fill the area around the frame would
    // show garbage.
    image.fill(Qt::transparent);
    // Set before a painter opens the image: at ratio 1.5 it has 192 pixels a side, yet is painted
    // as 128.
    image.setDevicePixelRatio(pixelRatio);
    return image;
}

// A card-like frame in the middle of the tile.
void drawFrame(QPainter& painter, const QColor& fill, const QColor& border)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1.5));
    painter.setBrush(fill);
    // Centred: 95 x 71 leaves 16.5 at the left and right and 28.5 above and below.
    painter.drawRoundedRect(QRectF(16.5, 28.5, Tile - 33, Tile - 57), 6, 6);
}

QString labelOf(FileKind kind)
{
    switch (kind) {
    case FileKind::Photo:
        return QStringLiteral("Foto");
    case FileKind::Raw:
        return QStringLiteral("RAW");
    case FileKind::Video:
        return QStringLiteral("Video");
    case FileKind::Other:
        break;
    }
    return QStringLiteral("Datei");
}

} // namespace

QImage placeholder(qreal pixelRatio)
{
    QImage image = canvas(pixelRatio);
    QPainter painter(&image);
    drawFrame(painter, QColor(245, 245, 245), QColor(220, 220, 220));
    return image;
}

QImage kind(FileKind kind, qreal pixelRatio)
{
    QImage image = canvas(pixelRatio);
    QPainter painter(&image);
    drawFrame(painter, QColor(232, 236, 244), QColor(150, 160, 185));
    // Photo, Raw and Other share the hills; only the label tells them apart.
    if (kind == FileKind::Video) {
        // A play sign above the label.
        QPainterPath play;
        play.moveTo(56, 42);
        play.lineTo(74, 52);
        play.lineTo(56, 62);
        play.closeSubpath();
        painter.fillPath(play, QColor(0, 0, 128));
    } else {
        // Mountains under a sun, as photo programs draw a picture.
        QPainterPath hills;
        hills.moveTo(44, 64);
        hills.lineTo(58, 46);
        hills.lineTo(66, 56);
        hills.lineTo(72, 50);
        hills.lineTo(84, 64);
        hills.closeSubpath();
        painter.fillPath(hills, QColor(0, 0, 128));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 128));
        painter.drawEllipse(QPointF(76, 41), 4, 4);
    }
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    // The hills branch leaves NoPen set, with which no text would be drawn.
    painter.setPen(QColor(0, 0, 128));
    painter.drawText(QRectF(16, 66, Tile - 32, 30), Qt::AlignHCenter | Qt::AlignTop, labelOf(kind));
    return image;
}

} // namespace ThumbnailPictures
