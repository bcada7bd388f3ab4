/*
 * Splits a page into two panels with a handle between them. The object watches the page to follow
 * its size and the handle to follow the mouse; a drag runs from startDrag through moveDrag to
 * finishDrag and until then moves only the line. m_upperHeight is the one value the layout depends
 * on, and it changes only when a drag is finished.
 */
#include "app/HelpSplitter.h"

#include "app/Panel.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The line that shows where the boundary will go while the splitter is dragged.
class DragLine : public QWidget
{
public:
    explicit DragLine(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("SplitterLine"));
        // The line lies over the handle while dragging and must not take its mouse events.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QBrush(palette().color(QPalette::WindowText), Qt::Dense4Pattern));
    }
};

} // namespace

HelpSplitter::HelpSplitter(QWidget* page) : QWidget(page)
{
    m_upper = makePanel(this, QStringLiteral("pnlHilfe"));
    m_handle = new QWidget(this);
    m_handle->setObjectName(QStringLiteral("Splitter1"));
    m_handle->setCursor(Qt::SizeVerCursor);
    m_handle->setAutoFillBackground(true);
    m_handle->setBackgroundRole(QPalette::Button);
    m_handle->installEventFilter(this);
    m_lower = makePanel(this, QStringLiteral("pnlHilfeFormatierungen"));
    m_line = new DragLine(this);

    page->installEventFilter(this);
    setGeometry(page->rect());
    // A widget that is not visible yet gets its resize event later, so the first layout is made
    // directly.
    layoutPanels();
}

// With a height of 400 the upper limit is 400 - 3 - 30 = 367. From 230, a delta of 200 gives 367,
// and -210 gives 20, which is raised to 30 and so becomes 0. If the widget is lower than 63, the
// limit itself is below 30 and every result is 0.
int HelpSplitter::heightForDrag(int delta) const
{
    const int maxSize = height() - HandleHeight - MinSize;
    const int wanted = m_upperHeight + delta;
    int size = wanted;
    if (wanted < MinSize)
        size = MinSize;
    else if (wanted > maxSize)
        size = maxSize;
    return size <= MinSize ? 0 : size;
}

bool HelpSplitter::eventFilter(QObject* watched, QEvent* event)
{
    // Esc ends a drag, whichever control has the keyboard focus.
    if (m_dragging && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelDrag();
        return true;
    }
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if (watched == m_handle) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // Global coordinates keep the distance independent of where the handle lies.
                startDrag(qRound(mouse->globalPosition().y()));
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_dragging) {
                moveDrag(qRound(static_cast<QMouseEvent*>(event)->globalPosition().y()));
                return true;
            }
            break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_dragging && mouse->button() == Qt::LeftButton) {
                finishDrag(qRound(mouse->globalPosition().y()));
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HelpSplitter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanels();
}

void HelpSplitter::startDrag(int globalY)
{
    m_dragging = true;
    m_dragStartY = globalY;
    m_dragHeight = heightForDrag(0);
    // Needed for Esc, whose key press goes to the focused control; cancelDrag removes the filter
    // again.
    qApp->installEventFilter(this);
    m_line->setGeometry(0, m_dragHeight, width(), HandleHeight);
    m_line->raise();
    m_line->show();
}

void HelpSplitter::moveDrag(int globalY)
{
    m_dragHeight = heightForDrag(globalY - m_dragStartY);
    m_line->setGeometry(0, m_dragHeight, width(), HandleHeight);
}

void HelpSplitter::finishDrag(int globalY)
{
    moveDrag(globalY);
    const int newHeight = m_dragHeight;
    // Ends the drag state only; the height saved above is applied afterwards, which is what sets a
    // release apart from Esc.
    cancelDrag();
    m_upperHeight = newHeight;
    layoutPanels();
}

void HelpSplitter::cancelDrag()
{
    m_dragging = false;
    qApp->removeEventFilter(this);
    m_line->hide();
}

void HelpSplitter::layoutPanels()
{
    const int w = width();
    m_upper->setGeometry(0, 0, w, m_upperHeight);
    m_handle->setGeometry(0, m_upperHeight, w, HandleHeight);
    const int lowerTop = m_upperHeight + HandleHeight;
    // The upper height is not reduced when the page shrinks, so the rest can turn negative; it is
    // held at 0.
    m_lower->setGeometry(0, lowerTop, w, qMax(0, height() - lowerTop));
}
