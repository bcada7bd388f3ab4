/*
 * Draws an SVG resource into a pixmap that QLabel shows centred. setPicture() keeps resource and
 * size so that render() can repeat the drawing when the screen changes.
 */
#include "app/PictureBox.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

PictureBox::PictureBox(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::NoFrame);
}

void PictureBox::setPicture(const QString& resource, QSize size)
{
    m_resource = resource;
    m_size = size;
    render();
}

void PictureBox::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A release outside the box does not count, so a press can be cancelled by dragging away.
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void PictureBox::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::ScreenChangeInternal)
        render();
}

void PictureBox::render()
{
    if (m_resource.isEmpty() || !m_size.isValid())
        return;
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 1.5 a 48 x 48 picture gets 72 x 72 pixels; the ratio set below shows it at 48
    // x 48 again.
    QPixmap pixmap(m_size * ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(m_resource);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    setPixmap(pixmap);
}
