#pragma once

#include <QString>
#include <QStringList>

// The list interface that one unit lends another: the search fills whatever
// list it is given without owning it.
class TStrings
{
public:
    virtual ~TStrings() = default;
    virtual void Add(const QString& text) = 0;
    virtual void Clear() = 0;
    virtual qsizetype Count() const = 0;
    virtual QString Get(qsizetype index) const = 0;
};

// An ordered, unsorted list that keeps duplicates.
class TStringList final : public TStrings
{
public:
    TStringList() = default;
    explicit TStringList(QStringList items) : m_items(std::move(items)) {}

    void Add(const QString& text) override { m_items.append(text); }
    void Clear() override { m_items.clear(); }
    qsizetype Count() const override { return m_items.size(); }
    QString Get(qsizetype index) const override { return m_items.at(index); }

    const QStringList& items() const { return m_items; }
    QStringList takeItems() { return std::exchange(m_items, {}); }

private:
    QStringList m_items;
};
