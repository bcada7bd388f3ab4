/*
 * Keeps a list of texts, one check byte per row and optional hints, all addressed by the same row
 * number, and serves them to Qt views. New entries arrive through assign, which sorts texts and
 * hints alike by case-folded keys and passes them to assignSorted, where one model reset replaces
 * everything. A view's toggle runs through setData into setChecked and ends in clickCheck; changes
 * made from code stop at dataChanged. Whatever writes a check byte must also adjust the running
 * count of checked rows.
 */
#include "discovery/FileListModel.h"

#include <algorithm>
#include <memory>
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
    // A valid index has no negative row, so only the upper end is tested; an index kept from a
    // longer, earlier list ends here.
    if (!index.isValid() || index.row() >= m_texts.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_texts.at(index.row());
    case Qt::CheckStateRole:
        return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole:
        return m_hints.empty() ? QVariant() : QVariant(m_hints[size_t(index.row())]);
    case IsSetApartRole:
        return isSetApart(index.row());
    case Qt::DecorationRole:
        return m_decoration ? m_decoration(index.row()) : QVariant();
    default:
        return {};
    }
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the view calls this, and only for a user's toggle.
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_texts.size())
        return false;
    // A partial check mark counts as unchecked.
    const bool checked = value.toInt() == Qt::Checked;
    setChecked(index.row(), checked);
    // Raised after the mark and the count are stored, so a listener that asks the model sees the
    // new state.
    Q_EMIT clickCheck(index.row());
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

void FileListModel::setDecoration(Decoration decoration)
{
    m_decoration = std::move(decoration);
    // An empty list has no first and last row to name in the signal.
    if (!m_texts.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_texts.size() - 1)), {Qt::DecorationRole});
}

void FileListModel::decorationChanged(qsizetype row)
{
    const QModelIndex i = index(int(row));
    Q_EMIT dataChanged(i, i, {Qt::DecorationRole});
}

void FileListModel::setChecked(qsizetype row, bool checked)
{
    const unsigned char value = checked ? 1 : 0;
    // at() throws for a row outside the list. Stopping at an equal value also keeps the count
    // right: checking a checked row again would count it twice.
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

void FileListModel::assign(QStringList entries, std::vector<QString> hints)
{
    // Sorting moves one hint with each entry, so a list of another length cannot be matched to the
    // rows and is dropped.
    if (hints.size() != size_t(entries.size()))
        hints.clear();
    sortCaseInsensitive(entries, hints.empty() ? nullptr : &hints);
    assignSorted(std::move(entries), std::move(hints));
}

void FileListModel::assignSorted(QStringList entries, std::vector<QString> hints)
{
    // Null decides, not empty: an empty but non-null hint still sets its entry apart.
    const bool anyHint =
        std::any_of(hints.cbegin(), hints.cend(), [](const QString& hint) { return !hint.isNull(); });
    // Afterwards m_hints is either empty or exactly as long as m_texts; data, isSetApart and
    // uncheckSetApart index it by row on the strength of that.
    if (!anyHint || hints.size() != size_t(entries.size()))
        hints.clear();
    beginResetModel();
    m_texts = std::move(entries);
    // Takes its size from m_texts, so it has to follow the move above.
    m_checked.assign(m_texts.size(), 0);
    m_checkedCount = 0;
    m_hints = std::move(hints);
    endResetModel();
}

void FileListModel::uncheckSetApart()
{
    if (m_hints.empty())
        return;
    for (size_t row = 0; row < m_hints.size(); ++row) {
        // Written directly instead of through setChecked, so that one signal after the loop serves
        // all rows; the count drops only for rows that were checked.
        if (!m_hints[row].isNull() && m_checked[row]) {
            m_checked[row] = 0;
            --m_checkedCount;
        }
    }
    Q_EMIT dataChanged(index(0), index(int(m_texts.size() - 1)), {Qt::CheckStateRole});
}

namespace {

// Writes the text with letter case folded, one code unit after the other, in
// an encoding whose byte order is the order of UTF-16 code units: comparing
// two keys is then one memcmp. Needs room for three bytes per code unit;
// returns the end of what it wrote.
char* writeFoldedKey(char* out, const QString& text)
{
    const auto* const units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    // Paths on a card are nearly always plain ASCII: one simple loop each,
    // which the compiler turns into vector code.
    char16_t any = 0;
    // A bit at 0x80 or above in a single unit survives the OR, so one test afterwards answers for
    // the whole text.
    for (qsizetype i = 0; i < n; ++i)
        any |= units[i];
    if (any < 0x80) {
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = units[i];
            // The unsigned subtraction tests both ends of A to Z at once: 'B' gives 1 and becomes
            // 'b', while '0' wraps round to 0xFFEF and stays.
            out[i] = char(u + (char16_t(u - u'A') < 26 ? 0x20 : 0));
        }
        return out + n;
    }
    for (qsizetype i = 0; i < n; ++i) {
        char16_t u = units[i];
        if (u < 0x80) {
            *out++ = char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
            continue;
        }
        // Halves of a surrogate pair have no folding of their own and are written as they are,
        // three bytes each.
        if (!QChar::isSurrogate(u))
            u = QChar::toCaseFolded(u);
        // The lead byte grows with the length of the sequence, which keeps byte order equal to
        // unit order. U+00C4 folds to U+00E4 and becomes C3 A4, which sorts after every ASCII
        // letter.
        if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
        } else {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
        }
        *out++ = char(0x80 | (u & 0x3F));
    }
    return out;
}

} // namespace

std::vector<size_t> caseInsensitiveOrder(const QStringList& entries)
{
    const size_t n = size_t(entries.size());
    // All keys side by side in one buffer: one allocation instead of one per
    // entry, which matters with 100,000 entries.
    std::vector<size_t> start(n + 1);
    size_t total = 0;
    for (const QString& e : std::as_const(entries))
        total += size_t(e.size());
    const auto keys = std::make_unique_for_overwrite<char[]>(3 * total + 1);
    char* end = keys.get();
    for (size_t i = 0; i < n; ++i) {
        start[i] = size_t(end - keys.get());
        end = writeFoldedKey(end, entries.at(qsizetype(i)));
    }
    // The closing offset gives the last key its length like the others: "B" and "ab" yield offsets
    // 0, 1, 3 and the order 1, 0.
    start[n] = size_t(end - keys.get());
    const auto key = [&](size_t i) {
        return std::string_view(keys.get() + start[i], start[i + 1] - start[i]);
    };

    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    // string_view compares char as unsigned bytes, so lead bytes from 0xC0 up sort after ASCII
    // even where char is signed.
    const auto less = [&key](size_t a, size_t b) { return key(a) < key(b); };
    // Sorted input costs one pass and leaves the identity order, with which putInOrder moves
    // nothing.
    if (!std::is_sorted(order.begin(), order.end(), less))
        std::stable_sort(order.begin(), order.end(), less);
    return order;
}

// order must hold each index from 0 to n - 1 once; it is taken by value because it is used up as a
// record of places done. With c, a, b and order 1, 2, 0, c is lifted out, a moves to place 0, b to
// place 1, and c fills place 2.
void putInOrder(QStringList& entries, std::vector<QString>* along, std::vector<size_t> order)
{
    const size_t n = order.size();
    // Put the entries into that order in place, one cycle of the
    // permutation after the other; a QString swap moves no characters.
    for (size_t i = 0; i < n; ++i) {
        // n is no valid index and so marks a place already filled by an earlier cycle.
        if (order[i] == i || order[i] == n)
            continue;
        size_t hole = i;
        QString moving = std::move(entries[qsizetype(i)]);
        QString movingAlong = along ? std::move((*along)[i]) : QString();
        for (;;) {
            const size_t from = order[hole];
            order[hole] = n;
            // The cycle is back at its start, whose entry was lifted out before its place was
            // overwritten.
            if (from == i) {
                entries[qsizetype(hole)] = std::move(moving);
                if (along)
                    (*along)[hole] = std::move(movingAlong);
                break;
            }
            entries[qsizetype(hole)] = std::move(entries[qsizetype(from)]);
            if (along)
                (*along)[hole] = std::move((*along)[from]);
            hole = from;
        }
    }
}

void sortCaseInsensitive(QStringList& entries, std::vector<QString>* along)
{
    putInOrder(entries, along, caseInsensitiveOrder(entries));
}
