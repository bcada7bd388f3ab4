/*
 * Holds a flat list of texts with a check mark per row and feeds both to a view. assign sorts the
 * entries, replaces the list and clears the marks; setChecked, setAllChecked and setData then
 * change marks only, keep m_checkedCount in step and announce the rows concerned. Texts and marks
 * are parallel by row, so they have to be replaced together.
 */
#include "app/FileListModel.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>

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
    // setChecked does not emit this signal, so marks set from code stay apart from a user's
    // toggle.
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
    // The early return also protects the count: setting a checked row again must not add another
    // 1.
    if (m_checked.at(row) == value)
        return;
    m_checked[row] = value;
    m_checkedCount += checked ? 1 : -1;
    const QModelIndex i = index(int(row));
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
}

void FileListModel::setAllChecked(bool checked)
{
    // With no rows, the last index below would be built from row -1.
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

namespace {

// Appends the text with letter case folded, one code unit after the other, in
// an encoding whose byte order is the order of UTF-16 code units: comparing
// two keys is then one memcmp.
void appendFoldedKey(std::string& keys, const QString& text)
{
    for (const QChar c : text) {
        char16_t u = c.unicode();
        if (u < 0x80) {
            keys.push_back(char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u));
            continue;
        }
        // Halves of a surrogate pair are encoded unfolded, three bytes each. For other units the
        // key holds the folded form: U+00C4 becomes U+00E4 and is stored as C3 A4.
        if (!QChar::isSurrogate(u))
            u = QChar::toCaseFolded(u);
        if (u < 0x800) {
            keys.push_back(char(0xC0 | (u >> 6)));
        } else {
            keys.push_back(char(0xE0 | (u >> 12)));
            keys.push_back(char(0x80 | ((u >> 6) & 0x3F)));
        }
        keys.push_back(char(0x80 | (u & 0x3F)));
    }
}

} // namespace

void sortCaseInsensitive(QStringList& entries)
{
    const qsizetype n = entries.size();
    // All keys side by side in one buffer: one allocation instead of one per
    // entry, which matters with 100,000 entries.
    std::vector<size_t> start(size_t(n) + 1);
    std::string keys;
    size_t estimate = 0;
    for (const QString& e : std::as_const(entries))
        estimate += size_t(e.size());
    // The eighth on top leaves room for units that take two or three bytes: 800 units reserve 900
    // bytes. More than that only makes the buffer grow.
    keys.reserve(estimate + estimate / 8);
    for (qsizetype i = 0; i < n; ++i) {
        start[size_t(i)] = keys.size();
        appendFoldedKey(keys, entries.at(i));
    }
    // The extra element marks the end of the last key, so key(i) can read start[i + 1] for every
    // entry.
    start[size_t(n)] = keys.size();
    const auto key = [&](qsizetype i) {
        return std::string_view(keys.data() + start[size_t(i)], start[size_t(i) + 1] - start[size_t(i)]);
    };

    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    const auto less = [&key](qsizetype a, qsizetype b) { return key(a) < key(b); };
    if (std::is_sorted(order.begin(), order.end(), less))
        return;
    // Sorts row numbers, not strings. Entries that differ only in case keep their given order:
    // "b", "A", "a" gives 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), less);
    QStringList sorted;
    sorted.reserve(n);
    for (const qsizetype i : order)
        sorted.append(entries.at(i));
    entries = std::move(sorted);
}
