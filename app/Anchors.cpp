/*
 * Places widgets by hand when their parent changes size. attach records the designed place and
 * applies it at once; the event filter applies it again on each resize, starting from the design
 * and not from the last result, so errors don't add up.
 */
#include "app/Anchors.h"

#include <QEvent>
#include <QWidget>

Anchors::Anchors(QObject* parent) : QObject(parent) {}

void Anchors::attach(QWidget* widget, int edges, QSize designParentSize)
{
    QWidget* parent = widget->parentWidget();
    if (!m_byParent.contains(parent))
        parent->installEventFilter(this);
    const Entry entry{widget, edges, widget->geometry(), designParentSize};
    m_byParent.insert(parent, entry);
    apply(entry);
}

bool Anchors::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        const auto range = m_byParent.equal_range(watched);
        for (auto it = range.first; it != range.second; ++it)
            apply(*it);
    }
    return QObject::eventFilter(watched, event);
}

void Anchors::apply(const Entry& e) const
{
    const QSize parent = e.widget->parentWidget()->size();
    // Designed 400 wide, with a control at x 300 and 80 wide, the distance is 20. In a parent of
    // 500, Right alone moves it to x 400; Left and Right together widen it to 180.
    const int rightDistance = e.parentDesign.width() - (e.design.x() + e.design.width());
    const int bottomDistance = e.parentDesign.height() - (e.design.y() + e.design.height());

    int x = e.design.x();
    int width = e.design.width();
    if ((e.edges & Left) && (e.edges & Right))
        width = parent.width() - x - rightDistance;
    else if (e.edges & Right)
        x = parent.width() - rightDistance - width;

    int y = e.design.y();
    int height = e.design.height();
    if ((e.edges & Top) && (e.edges & Bottom))
        height = parent.height() - y - bottomDistance;
    else if (e.edges & Bottom)
        y = parent.height() - bottomDistance - height;

    e.widget->setGeometry(x, y, qMax(0, width), qMax(0, height));
}
