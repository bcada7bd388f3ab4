#pragma once

#include "transfer/FileDescriptor.h"

#include <chrono>
#include <functional>

// An exclusive lock on a folder itself, held by whoever looks at what is in
// the folder and then changes it (a name taken by a rename, the checksum
// list written again), so that a second Ordavo doing the same in this folder
// waits meanwhile. Being on the folder, not on a path, it is the same lock
// however the folder is reached (a link, a bind mount). It leaves nothing in
// the folder. Where the file system takes no locks, nothing is held.
class FolderLock
{
public:
    // Waits until the lock is had.
    explicit FolderLock(int dirFd);
    // Waits at most limit, and no longer once cancelled says so.
    FolderLock(int dirFd, std::chrono::milliseconds limit, const std::function<bool()>& cancelled = {});

    // Another program held the lock all the time allowed.
    bool busy() const { return m_busy; }
    // The wait ended by a cancel.
    bool cancelled() const { return m_cancelled; }

private:
    void take(int dirFd, std::chrono::milliseconds limit, const std::function<bool()>& cancelled);

    Fd m_fd; // closing it ends the lock
    bool m_busy = false;
    bool m_cancelled = false;
};
