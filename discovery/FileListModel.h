#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <functional>
#include <vector>

// The entries of the file list: full paths, kept sorted ascending with letter
// case ignored, duplicates allowed, each with a check mark. Check marks set from
// code raise nothing; a user's toggle through the view raises clickCheck().
class FileListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit FileListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    qsizetype count() const { return m_texts.size(); }
    const QString& text(qsizetype row) const { return m_texts.at(row); }
    const QStringList& texts() const { return m_texts; }
    bool isChecked(qsizetype row) const { return m_checked.at(row) != 0; }
    qsizetype checkedCount() const { return m_checkedCount; }

    void setChecked(qsizetype row, bool checked);
    void setAllChecked(bool checked);

    // Replaces all entries in one go (one model reset), sorted; all unchecked.
    // hints, when given, holds for each entry a hint or a null text: entries
    // with a hint (a file imported before) are set apart, shown with the hint
    // as their tool tip and IsSetApartRole true. Until the next assign.
    void assign(QStringList entries, std::vector<QString> hints = {});
    // The same for entries already in that order (see caseInsensitiveOrder).
    void assignSorted(QStringList entries, std::vector<QString> hints = {});

    // Unchecks the entries set apart; they stay in the list and can be
    // checked again.
    void uncheckSetApart();
    bool isSetApart(qsizetype row) const { return !m_hints.empty() && !m_hints[size_t(row)].isNull(); }
    static constexpr int IsSetApartRole = Qt::UserRole + 1;

    // A picture for each entry shown (Qt::DecorationRole), asked for when a
    // view shows the entry; without one the entries have none.
    using Decoration = std::function<QVariant(qsizetype row)>;
    void setDecoration(Decoration decoration);
    // Tells the views that an entry's picture changed.
    void decorationChanged(qsizetype row);

Q_SIGNALS:
    void clickCheck(int row);

private:
    QStringList m_texts;
    std::vector<unsigned char> m_checked;
    std::vector<QString> m_hints; // by row; empty when no entry is set apart
    Decoration m_decoration;
    // Kept up to date so that readiness checks stay cheap on long lists.
    qsizetype m_checkedCount = 0;
};

// Ascending order with letter case ignored; equal entries keep their order.
// along, when given, holds one item for each entry and is put into the same
// order.
void sortCaseInsensitive(QStringList& entries, std::vector<QString>* along = nullptr);
// That order, to be put in later: for each place, the index of its entry.
// Finding it is the costly part; it can run while other work goes on.
std::vector<size_t> caseInsensitiveOrder(const QStringList& entries);
// Puts the entries, and the items of along with them, into order.
void putInOrder(QStringList& entries, std::vector<QString>* along, std::vector<size_t> order);
