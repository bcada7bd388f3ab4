/*
 * A list view with rows of one fixed height, whose entries can be greyed out with a reason. The
 * delegate asks the model through data roles how to draw an entry, while the view handles the
 * scrolling and a selection of one row.
 */
#include "app/CheckListBox.h"

#include "discovery/FileListModel.h"

#include <QStyledItemDelegate>

namespace {
// The fixed height fits the view's uniform item sizes, where one measured row stands for the rest.
class FixedHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(CheckListBox::EntryHeight);
        return size;
    }

protected:
    // An entry set apart (a file imported before) is grey and says why.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class goes first because it fills in the text and palette that are changed
        // below.
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(FileListModel::IsSetApartRole).toBool())
            return;
        option->text += QStringLiteral("   (") + index.data(Qt::ToolTipRole).toString() + u')';
        option->palette.setColor(QPalette::Text, QColor(128, 128, 128));
    }
};
} // namespace

CheckListBox::CheckListBox(QWidget* parent) : QListView(parent)
{
    // Uniform sizes keep a list of 200,000 entries as fast as a short one.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new FixedHeightDelegate(this));
}

void CheckListBox::setFileModel(FileListModel* model)
{
    m_model = model;
    setModel(model);
}

void CheckListBox::setSelected(int row)
{
    // Needs a model to be set already.
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

int CheckListBox::selectedRow() const
{
    // Before a model is set there is no selection model, which counts as nothing selected: -1.
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList{};
    return rows.isEmpty() ? -1 : rows.first().row();
}
