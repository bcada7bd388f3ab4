#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

// The files waiting for a thumbnail, the most wanted first: whatever the view
// shows now is put at the front, so scrolling moves the new tiles ahead of
// those scrolled away. Each file waits once; beyond the capacity the least
// wanted are dropped (the view asks again when it shows them).
class ThumbnailQueue
{
public:
    explicit ThumbnailQueue(qsizetype capacity = 1024);

    // The paths to the front, the first of them first.
    void putFirst(const QStringList& paths);
    std::optional<QString> takeFirst();

    bool contains(const QString& path) const { return m_waiting.contains(path); }
    bool isEmpty() const { return m_order.empty(); }
    qsizetype size() const { return qsizetype(m_order.size()); }
    QStringList items() const;
    void clear();

private:
    qsizetype m_capacity;
    std::deque<QString> m_order;
    QSet<QString> m_waiting;
};
