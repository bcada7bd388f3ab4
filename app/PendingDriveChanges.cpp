/*
 * Holds at most one change per drive: note() removes the drive's earlier entry before appending
 * the new one.
 */
#include "app/PendingDriveChanges.h"

#include <utility>

void PendingDriveChanges::note(const QString& root, bool arrived)
{
    std::erase_if(m_changes, [&root](const Change& change) { return change.root == root; });
    m_changes.push_back({root, arrived});
}

std::vector<PendingDriveChanges::Change> PendingDriveChanges::take()
{
    return std::exchange(m_changes, {});
}
