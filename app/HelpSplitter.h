#pragma once

#include <QWidget>

class QFrame;

// The help page: an upper panel docked at the top, a 3 px splitter below it
// and a lower panel filling the rest. Dragging the splitter shows a line at
// the new boundary; the upper panel takes that height when the button is
// released, and Esc cancels the drag. Dragging it to the minimum or less
// folds the upper panel away.
class HelpSplitter : public QWidget
{
    Q_OBJECT

public:
    static constexpr int HandleHeight = 3;
    static constexpr int MinSize = 30;
    static constexpr int InitialHeight = 230;

    // Fills page and follows its size; creates pnlHilfe, Splitter1 and
    // pnlHilfeFormatierungen.
    explicit HelpSplitter(QWidget* page);

    QFrame* upperPanel() const { return m_upper; }
    QFrame* lowerPanel() const { return m_lower; }
    QWidget* handle() const { return m_handle; }

    int upperHeight() const { return m_upperHeight; }
    bool isDragging() const { return m_dragging; }

    // The height the upper panel takes when the splitter is released after
    // moving it by delta pixels: kept between MinSize and the height that
    // leaves MinSize to the lower panel, and 0 at MinSize or below.
    int heightForDrag(int delta) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startDrag(int globalY);
    void moveDrag(int globalY);
    void finishDrag(int globalY);
    void cancelDrag();
    void layoutPanels();

    QFrame* m_upper = nullptr;
    QWidget* m_handle = nullptr;
    QFrame* m_lower = nullptr;
    QWidget* m_line = nullptr;

    int m_upperHeight = InitialHeight;
    bool m_dragging = false;
    int m_dragStartY = 0;
    int m_dragHeight = 0;
};
