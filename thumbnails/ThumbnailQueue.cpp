/*
 * Keeps a deque for the order and a set of the same paths for quick lookup; both must change
 * together.
 */
#include "thumbnails/ThumbnailQueue.h"

#include <algorithm>

// A capacity of zero or less becomes 1.
ThumbnailQueue::ThumbnailQueue(qsizetype capacity) : m_capacity(std::max<qsizetype>(capacity, 1)) {}

void ThumbnailQueue::putFirst(const QStringList& paths)
{
    // Backwards, so the first path ends up in front: putting a, b before c, b gives a, b, c.
    for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
        if (m_waiting.contains(*it))
            m_order.erase(std::find(m_order.begin(), m_order.end(), *it));
        else
            m_waiting.insert(*it);
        m_order.push_front(*it);
    }
    while (qsizetype(m_order.size()) > m_capacity) {
        m_waiting.remove(m_order.back());
        m_order.pop_back();
    }
}

std::optional<QString> ThumbnailQueue::takeFirst()
{
    if (m_order.empty())
        return std::nullopt;
    QString path = std::move(m_order.front());
    m_order.pop_front();
    m_waiting.remove(path);
    return path;
}

QStringList ThumbnailQueue::items() const
{
    return QStringList(m_order.cbegin(), m_order.cend());
}

void ThumbnailQueue::clear()
{
    m_order.clear();
    m_waiting.clear();
}
