#include "transfer/CopyWriters.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>

namespace fsc = FileSystemCalls;

namespace {

// One chunk as the card is read, for one copy.
constexpr std::size_t BufferSize = 256u << 10;
// For several: each copy's thread writes one chunk at a time past the cache,
// so that a drive is handed large requests.
constexpr std::size_t SharedBufferSize = 1u << 20;
// Chunks on their way to the disks when there are several copies: enough that
// a disk that stalls for a moment does not hold up the other.
constexpr std::size_t SharedBuffers = 8;

} // namespace

struct CopyWriters::Copy
{
    std::deque<Chunk> queue; // a chunk without data: the file is complete
    int fd = -1;
    int error = 0;
    bool busy = false;
    std::thread thread;
};

CopyWriters::CopyWriters(std::function<void()> waiting) : m_waiting(std::move(waiting)) {}

CopyWriters::~CopyWriters()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
        for (const auto& copy : m_copies)
            copy->queue.clear();
    }
    m_wake.notify_all();
    for (const auto& copy : m_copies) {
        if (copy->thread.joinable())
            copy->thread.join();
    }
}

std::size_t CopyWriters::chunkSize(std::size_t copies)
{
    return copies > 1 ? SharedBufferSize : BufferSize;
}

std::size_t CopyWriters::indexOf(const char* data) const
{
    const auto at = std::find_if(m_buffers.begin(), m_buffers.end(),
                                 [data](const AlignedBuffer& buffer) { return buffer.data() == data; });
    return std::size_t(at - m_buffers.begin());
}

void CopyWriters::begin(const std::vector<int>& fds)
{
    m_fds = fds;
    const std::size_t wanted = fds.size() > 1 ? SharedBuffers : 1;
    const std::size_t size = chunkSize(fds.size());
    if (m_buffers.size() < wanted || m_bufferSize != size) {
        m_buffers.clear();
        for (std::size_t i = 0; i < wanted; ++i)
            m_buffers.emplace_back(size);
        m_bufferSize = size;
    }
    const std::unique_lock lock(m_mutex);
    m_free.clear();
    for (std::size_t i = 0; i < wanted; ++i)
        m_free.push_back(m_buffers[i].data());
    m_users.assign(m_buffers.size(), 0);
    while (m_copies.size() < fds.size())
        m_copies.push_back(std::make_unique<Copy>());
    for (std::size_t i = 0; i < m_copies.size(); ++i) {
        Copy& copy = *m_copies[i];
        copy.fd = i < fds.size() ? fds[i] : -1;
        copy.error = 0;
        // A file of one copy is written by the reader; the threads wait for
        // the next file of several.
        if (fds.size() > 1 && i < fds.size() && !copy.thread.joinable())
            copy.thread = std::thread([this, &copy] { work(copy); });
    }
}

char* CopyWriters::buffer()
{
    std::unique_lock lock(m_mutex);
    wait(lock, [this] { return !m_free.empty(); });
    char* data = m_free.back();
    m_free.pop_back();
    return data;
}

bool CopyWriters::write(char* data, std::size_t size, fsc::Offset offset)
{
    const Chunk chunk{data, size, offset};
    if (m_fds.size() == 1) {
        Copy& copy = *m_copies.front();
        if (copy.error == 0)
            copy.error = writeChunk(copy.fd, chunk, false);
        const std::lock_guard lock(m_mutex);
        m_free.push_back(data);
        return copy.error == 0;
    }
    int users = 0;
    {
        const std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < m_fds.size(); ++i) {
            Copy& copy = *m_copies[i];
            if (copy.error != 0)
                continue;
            copy.queue.push_back(chunk);
            ++users;
        }
        m_users[indexOf(data)] = users;
        if (users == 0)
            m_free.push_back(data);
    }
    if (users > 0)
        m_wake.notify_all();
    return users > 0;
}

std::vector<int> CopyWriters::finish()
{
    std::vector<int> errors;
    if (m_fds.size() == 1) {
        const Copy& copy = *m_copies.front();
        // The whole file in one go, so that it is written while the next one
        // is copied and the group's sync finds little left to do.
        if (copy.error == 0)
            fsc::startWriteback(copy.fd, 0, 0);
        errors.push_back(copy.error);
        m_fds.clear();
        return errors;
    }
    std::unique_lock lock(m_mutex);
    for (std::size_t i = 0; i < m_fds.size(); ++i) {
        if (m_copies[i]->error == 0)
            m_copies[i]->queue.push_back({nullptr, 0, 0});
    }
    m_wake.notify_all();
    wait(lock, [this] {
        return std::all_of(m_copies.begin(), m_copies.end(),
                           [](const auto& copy) { return copy->queue.empty() && !copy->busy; });
    });
    for (std::size_t i = 0; i < m_fds.size(); ++i)
        errors.push_back(m_copies[i]->error);
    m_fds.clear();
    if (m_thrown)
        std::rethrow_exception(std::exchange(m_thrown, nullptr));
    return errors;
}

void CopyWriters::stop() noexcept
{
    std::unique_lock lock(m_mutex);
    for (const auto& copy : m_copies) {
        for (const Chunk& chunk : copy->queue) {
            if (chunk.data)
                release(chunk.data);
        }
        copy->queue.clear();
    }
    // Waits without the callback: nothing may leave from here.
    m_released.wait(lock, [this] {
        return std::none_of(m_copies.begin(), m_copies.end(), [](const auto& copy) { return copy->busy; });
    });
    m_fds.clear();
}

int CopyWriters::writeChunk(int fd, const Chunk& chunk, bool pastCache)
{
    const auto write = pastCache ? fsc::writePastCache : fsc::pwrite;
    for (std::size_t done = 0; done < chunk.size;) {
        const ssize_t w = write(fd, chunk.data + done, chunk.size - done, chunk.offset + fsc::Offset(done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return w < 0 ? errno : ENOSPC;
        done += std::size_t(w);
    }
    return 0;
}

void CopyWriters::work(Copy& copy)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_quit || !copy.queue.empty(); });
        if (copy.queue.empty())
            return;
        const Chunk chunk = copy.queue.front();
        copy.queue.pop_front();
        const int fd = copy.fd;
        const bool failed = copy.error != 0;
        copy.busy = true;
        lock.unlock();
        int error = 0;
        try {
            if (!failed && chunk.data)
                error = writeChunk(fd, chunk, true);
            else if (!failed)
                fsc::startWriteback(fd, 0, 0);
        } catch (...) {
            // Passed on by finish(); the copy is given up meanwhile.
            error = EIO;
            lock.lock();
            if (!m_thrown)
                m_thrown = std::current_exception();
            lock.unlock();
        }
        lock.lock();
        copy.busy = false;
        if (error != 0 && copy.error == 0)
            copy.error = error;
        if (chunk.data)
            release(chunk.data);
        m_released.notify_all();
    }
}

// With the lock held.
void CopyWriters::release(char* data)
{
    int& users = m_users[indexOf(data)];
    if (--users == 0)
        m_free.push_back(data);
}

// The reader waits for the writers, telling the transfer now and then that
// it is still there.
void CopyWriters::wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready)
{
    while (!m_released.wait_for(lock, std::chrono::milliseconds(100), ready)) {
        if (m_waiting) {
            lock.unlock();
            m_waiting();
            lock.lock();
        }
    }
}
