#pragma once

#include <QString>
#include <vector>

// Drives that came or went while the window was busy, kept until it is free.
// Per drive only its last change counts: a card put in and taken out again
// meanwhile is a removal, one taken out and put back an arrival.
class PendingDriveChanges
{
public:
    struct Change
    {
        QString root;
        bool arrived = false;
    };

    void note(const QString& root, bool arrived);
    bool isEmpty() const { return m_changes.empty(); }
    // In the order of each drive's last change; none are left afterwards.
    std::vector<Change> take();
    void clear() { m_changes.clear(); }

private:
    std::vector<Change> m_changes;
};
