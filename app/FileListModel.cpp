#include "app/FileListModel.h"

#include <algorithm>
#include <numeric>

FileListModel::FileListModel(QObject* parent) : QAbstractListModel(parent) {}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_texts.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_texts.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_texts.at(index.row());
    case Qt::CheckStateRole:
        return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the view calls this, and only for a user's toggle.
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_texts.size())
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    setChecked(index.row(), checked);
    Q_EMIT clickCheck(index.row());
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

void FileListModel::setChecked(qsizetype row, bool checked)
{
    const unsigned char value = checked ? 1 : 0;
    if (m_checked.at(row) == value)
        return;
    m_checked[row] = value;
    m_checkedCount += checked ? 1 : -1;
    const QModelIndex i = index(int(row));
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
}

void FileListModel::setAllChecked(bool checked)
{
    if (m_texts.isEmpty())
        return;
    std::fill(m_checked.begin(), m_checked.end(), checked ? 1 : 0);
    m_checkedCount = checked ? m_texts.size() : 0;
    Q_EMIT dataChanged(index(0), index(int(m_texts.size() - 1)), {Qt::CheckStateRole});
}

void FileListModel::assign(QStringList entries)
{
    sortCaseInsensitive(entries);
    beginResetModel();
    m_texts = std::move(entries);
    m_checked.assign(m_texts.size(), 0);
    m_checkedCount = 0;
    endResetModel();
}

void sortCaseInsensitive(QStringList& entries)
{
    // Fold once per entry instead of once per comparison.
    std::vector<QString> keys;
    keys.reserve(entries.size());
    for (const QString& e : entries)
        keys.push_back(e.toCaseFolded());
    std::vector<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&keys](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    QStringList sorted;
    sorted.reserve(entries.size());
    for (const qsizetype i : order)
        sorted.append(std::move(entries[i]));
    entries = std::move(sorted);
}
