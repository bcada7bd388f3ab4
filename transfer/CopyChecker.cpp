#include "transfer/CopyChecker.h"

#include "transfer/FileSystemCalls.h"

#define XXH_INLINE_ALL
#include <algorithm>
#include <cerrno>
#include <xxhash.h>

namespace fsc = FileSystemCalls;

namespace {

// Reading back from the disk wants large requests.
constexpr std::size_t BufferSize = 1u << 20;

} // namespace

CopyChecker::CopyChecker(int folderFd) : m_folderFd(folderFd), m_buffer(BufferSize) {}

struct CopyChecker::Job
{
    QByteArray name;
    qint64 bytes = 0;
    Digest expected;
    bool done = false;
    Result result;
};

// What is still queued is not read back: a transfer that ends before it
// asked for a result no longer wants it. The job being read is finished.
CopyChecker::~CopyChecker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

CopyChecker::Ticket CopyChecker::submit(const QByteArray& name, qint64 bytes, Digest expected)
{
    auto job = std::make_shared<Job>();
    job->name = name;
    job->bytes = bytes;
    job->expected = expected;
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(job);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { work(); });
    }
    m_wake.notify_one();
    return job;
}

bool CopyChecker::waitFor(const Ticket& ticket, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_done.wait_for(lock, timeout, [&] { return ticket->done; });
}

CopyChecker::Result CopyChecker::result(const Ticket& ticket) const
{
    const std::lock_guard lock(m_mutex);
    return ticket->result;
}

void CopyChecker::work()
{
    for (;;) {
        Ticket job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            job = m_queue.front();
            m_queue.pop_front();
        }
        const Result result = check(*job);
        {
            const std::lock_guard lock(m_mutex);
            job->result = result;
            job->done = true;
        }
        m_done.notify_all();
    }
}

// Through a descriptor of its own, as any later reader would: FUSE drivers
// keep state per open file (fusefat answers the writing descriptor with zeros).
CopyChecker::Result CopyChecker::check(const Job& job)
{
    Result result;
    // Opened and closed outside the fault seam: the counts of those calls
    // stay the transfer thread's own, whatever this thread does meanwhile.
    const int fd = fsc::openForCheck(m_folderFd, job.name.constData());
    if (fd < 0) {
        result = {Outcome::Failed, errno};
        m_bytesRead += job.bytes;
        return result;
    }
    // Here rather than on the transfer's thread, so that each destination
    // drops its own pages while the transfer writes on.
    fsc::dropCache(fd);
    char* const buffer = m_buffer.data();
    XXH3_state_t state;
    XXH3_128bits_reset(&state);
    // Whole buffers at whole-buffer offsets, the end included: a handle that
    // reads past the system's cache takes nothing else, so the end of the
    // file shows as a short read rather than as a read of one byte more.
    qint64 offset = 0;
    bool ended = false;
    while (!ended) {
        const ssize_t n = fsc::readBack(fd, buffer, BufferSize, fsc::Offset(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result = {Outcome::Failed, errno};
            break;
        }
        if (offset + n > job.bytes) {
            result.outcome = Outcome::Differs; // longer than what was written
            break;
        }
        XXH3_128bits_update(&state, buffer, std::size_t(n));
        offset += n;
        m_bytesRead += n;
        ended = n == 0 || (std::size_t(n) < BufferSize && offset == job.bytes);
    }
    if (result.outcome == Outcome::Same) {
        const XXH128_hash_t digest = XXH3_128bits_digest(&state);
        if (offset != job.bytes || digest.low64 != job.expected.low || digest.high64 != job.expected.high)
            result.outcome = Outcome::Differs;
    }
    m_bytesRead += job.bytes - offset; // counted as done either way
    fsc::closeForCheck(fd);
    return result;
}
