#pragma once

#include <QHash>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps each control's distances to the edges of its parent that it is
// anchored to, as they were in the designed layout, whenever the parent is
// resized. Qt's layouts would rearrange; this only stretches and moves.
class Anchors : public QObject
{
    Q_OBJECT

public:
    enum Edge
    {
        Left = 1,
        Top = 2,
        Right = 4,
        Bottom = 8
    };
    static constexpr int LeftTop = Left | Top;
    static constexpr int LeftTopRight = Left | Top | Right;
    static constexpr int All = Left | Top | Right | Bottom;
    static constexpr int TopRight = Top | Right;
    static constexpr int RightBottom = Right | Bottom;

    explicit Anchors(QObject* parent = nullptr);

    // The widget's current geometry is its designed place inside a parent of
    // designParentSize; from now on it follows the parent's size.
    void attach(QWidget* widget, int edges, QSize designParentSize);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry
    {
        QWidget* widget;
        int edges;
        QRect design;
        QSize parentDesign;
    };
    void apply(const Entry& entry) const;

    QMultiHash<QObject*, Entry> m_byParent;
};
