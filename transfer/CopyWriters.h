#pragma once

#include "transfer/AlignedBuffer.h"
#include "transfer/FileSystemCalls.h"

#include <QtGlobal>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Writes what is read from the card to each copy of a file. One copy is
// written by the reading thread itself, chunk by chunk. Several copies are
// each written by a thread of their own, from buffers they share: the card
// is read once, each disk writes at its own pace, and a buffer is read into
// again once every copy has written it; those threads write past the cache,
// straight to their drives, where the drive takes it. The copies of one file
// are written between begin() and finish().
class CopyWriters
{
public:
    // The reader calls waiting every so often while it waits for a buffer.
    explicit CopyWriters(std::function<void()> waiting = {});
    ~CopyWriters();
    CopyWriters(const CopyWriters&) = delete;
    CopyWriters& operator=(const CopyWriters&) = delete;

    // The copies of the next file, borrowed until finish().
    void begin(const std::vector<int>& fds);
    // A buffer of bufferSize() bytes to read the next chunk into; it begins
    // on a block border.
    char* buffer();
    std::size_t bufferSize() const { return chunkSize(m_fds.size()); }
    // The chunks a file is read in, for that many copies.
    static std::size_t chunkSize(std::size_t copies);
    // Hands the chunk in buffer to every copy still being written; false when
    // every copy has failed.
    bool write(char* buffer, std::size_t size, FileSystemCalls::Offset offset);
    // Waits until every copy has written what it was handed, and starts the
    // write-back of the complete ones. Per copy: 0, or the errno that stopped
    // it. An error from below in a writing thread is passed on from here.
    std::vector<int> finish();
    // Waits until no copy is being written, so that the descriptors may be
    // closed; for a file given up (a cancel, an error of the source).
    void stop() noexcept;

private:
    struct Chunk
    {
        char* data;
        std::size_t size;
        FileSystemCalls::Offset offset;
    };
    struct Copy;

    static int writeChunk(int fd, const Chunk& chunk, bool pastCache);
    std::size_t indexOf(const char* data) const;
    void work(Copy& copy);
    void release(char* data);
    void wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);

    const std::function<void()> m_waiting;
    std::vector<int> m_fds;
    std::vector<AlignedBuffer> m_buffers;
    std::size_t m_bufferSize = 0;
    std::vector<char*> m_free;
    std::vector<int> m_users; // per buffer: copies that still have it to write

    std::mutex m_mutex;
    std::condition_variable m_wake;     // work for a writing thread
    std::condition_variable m_released; // a buffer free, a copy idle
    std::vector<std::unique_ptr<Copy>> m_copies;
    bool m_quit = false;
    std::exception_ptr m_thrown;
};
