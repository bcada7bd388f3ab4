#pragma once

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <functional>

// While it lives, a window and everything it owns (its child windows too)
// keep painting but take no input: mouse, keys, wheel, shortcuts, touch, drag
// and drop and closing are swallowed. Installed application-wide, because
// input goes to whichever widget is under the pointer or has the focus.
class InputBlocker : public QObject
{
public:
    // onClose: told when a close of the window itself was swallowed.
    explicit InputBlocker(QWidget* window, std::function<void()> onClose = {})
        : m_window(window), m_onClose(std::move(onClose))
    {
        if (qApp)
            qApp->installEventFilter(this);
    }
    ~InputBlocker() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!isInput(event->type()) || !belongsToWindow(watched))
            return false;
        // An accepted override keeps the key from being taken as a shortcut;
        // the key press that follows is swallowed like any other.
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        else
            event->ignore();
        if (event->type() == QEvent::Close && watched == m_window && m_onClose)
            m_onClose();
        return true;
    }

private:
    static bool isInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
            return true;
        default:
            return false;
        }
    }

    // Parent links reach the window from its controls and from the windows
    // it owns (such as a progress window).
    bool belongsToWindow(const QObject* object) const
    {
        if (!m_window)
            return false;
        for (; object; object = object->parent()) {
            if (object == m_window)
                return true;
        }
        return false;
    }

    QPointer<QWidget> m_window;
    std::function<void()> m_onClose;
};
