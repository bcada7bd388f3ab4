#pragma once

#include "transfer/AlignedBuffer.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// Reads copies back from the destination on a thread of its own and compares
// them with the hash of what was read from the original, so that the disk
// reads one group back while the transfer writes the next.
class CopyChecker
{
public:
    enum class Outcome
    {
        Same,
        Differs,
        Failed
    };
    struct Digest
    {
        std::uint64_t low = 0, high = 0;
    };
    struct Result
    {
        Outcome outcome = Outcome::Same;
        int error = 0; // errno behind a failed read-back
    };
    struct Job;
    using Ticket = std::shared_ptr<Job>;

    // The destination folder stays open for as long as the checker lives.
    explicit CopyChecker(int folderFd);
    ~CopyChecker();
    CopyChecker(const CopyChecker&) = delete;
    CopyChecker& operator=(const CopyChecker&) = delete;

    // The file must be durable: its pages, clean then, are dropped before it
    // is read, so that what is read comes from the device.
    Ticket submit(const QByteArray& name, qint64 bytes, Digest expected);
    // True once the job is done; waits at most timeout.
    bool waitFor(const Ticket& ticket, std::chrono::milliseconds timeout);
    Result result(const Ticket& ticket) const;
    // Bytes read back so far, for the progress.
    qint64 bytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }

private:
    void work();
    Result check(const Job& job);

    const int m_folderFd;
    AlignedBuffer m_buffer; // the checking thread's alone
    std::atomic<qint64> m_bytesRead{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Ticket> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};
