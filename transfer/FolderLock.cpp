/*
 * Takes the lock by polling: both constructors run one loop that tries it without blocking and
 * sleeps between tries, until it is had, the caller cancels or the limit passes. The last two
 * close the descriptor again and set a flag.
 */
#include "transfer/FolderLock.h"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace fsc = FileSystemCalls;

FolderLock::FolderLock(int dirFd)
{
    take(dirFd, std::chrono::milliseconds::max(), {});
}

FolderLock::FolderLock(int dirFd, std::chrono::milliseconds limit, const std::function<bool()>& cancelled)
{
    take(dirFd, limit, cancelled);
}

void FolderLock::take(int dirFd, std::chrono::milliseconds limit, const std::function<bool()>& cancelled)
{
    m_fd = Fd(fsc::openAt(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto start = std::chrono::steady_clock::now();
    auto pause = std::chrono::milliseconds(1);
    // The try comes before the cancel and the limit, so a free lock is had even with a limit of 0.
    while (m_fd.valid() && fsc::tryLock(m_fd.get(), LOCK_EX) != 0) {
        if (errno != EWOULDBLOCK && errno != EAGAIN && errno != EINTR)
            return; // no locks here
        if (cancelled && cancelled()) {
            m_fd.reset();
            m_cancelled = true;
            return;
        }
        if (std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start) >=
            limit) {
            m_fd.reset();
            m_busy = true;
            return;
        }
        std::this_thread::sleep_for(pause);
        // Sleeps of 1, 2, 4, 8, 16, then 20 ms each.
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}
