/*
 * Adapts the standard item painting and tool tips to tiles, leaving the drawing itself to
 * QStyledItemDelegate. The base class calls initStyleOption before it paints, so the text,
 * positions and colours set there are what appears. The model supplies the path and the set-apart
 * mark; the mark decides both the grey text and the second part of the tool tip.
 */
#include "app/ThumbnailDelegate.h"

#include "app/ThumbnailPictures.h"
#include "discovery/FileListModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

QSize ThumbnailDelegate::tileSize()
{
    return {ThumbnailPictures::Tile + 28, ThumbnailPictures::Tile + 30};
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // With a Tile of 128 the tile is 156 x 158, so the item takes 152 x 154 of it.
    return tileSize() - QSize(4, 4);
}

void ThumbnailDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString path = index.data(Qt::DisplayRole).toString();
    // Either separator counts. "DCIM/a.jpg" gives 4, so the text becomes "a.jpg"; without a
    // separator the result is -1 and the whole text stays.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    option->text = path.mid(slash + 1);
    option->textElideMode = Qt::ElideMiddle;
    option->decorationPosition = QStyleOptionViewItem::Top;
    option->decorationAlignment = Qt::AlignCenter;
    option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
    // Every tile alike, whatever the size of its picture.
    option->decorationSize = QSize(ThumbnailPictures::Tile, ThumbnailPictures::Tile);
    option->features &= ~QStyleOptionViewItem::WrapText;
    if (index.data(FileListModel::IsSetApartRole).toBool())
        option->palette.setColor(QPalette::Text, QColor(128, 128, 128));
}

bool ThumbnailDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The full path; a file imported before says so under it.
    QString tip = index.data(Qt::DisplayRole).toString();
    if (index.data(FileListModel::IsSetApartRole).toBool())
        tip += u'\n' + index.data(Qt::ToolTipRole).toString();
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}
