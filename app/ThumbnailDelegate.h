#pragma once

#include <QStyledItemDelegate>

// Draws an entry of the file list as a tile: the check box, the thumbnail
// above the file's name (elided in the middle), grey with its hint when the
// file was imported before; the full path as the tool tip.
class ThumbnailDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QSize tileSize();

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
