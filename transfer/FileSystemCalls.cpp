/*
 * Makes chosen system calls fail, throw, wait or return damaged data. A wrapper asks injected()
 * before its real call, which counts the call and, once a setter has armed the seam, searches the
 * faults. Read-backs then go through the block rule and the damages as well. The mutex guards the
 * lists and endedFd; the flag and counters are atomics, so an unarmed call takes no lock.
 */
#include "transfer/FileSystemSeam.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace FileSystemCalls {

namespace {

struct Fault
{
    Call call;
    int first;
    int error;
    int count; // negative: no end
    bool throws = false;
};

constexpr auto CallKinds = static_cast<std::size_t>(Call::Count);

std::array<std::atomic<int>, CallKinds> counters{};
std::array<std::atomic<int>, CallKinds> delaysMs{};
std::atomic<bool> armed{false};
std::mutex faultMutex;
std::vector<Fault> faults;
struct Damaged
{
    int nth;
    Damage damage;
};
std::vector<Damaged> damages;
std::atomic<int> readBackBlock{0};
int endedFd = -1; // a copy that read back shorter than it was written

} // namespace

namespace Seam {

bool injected(Call call)
{
    // Counted before the armed check, so callCount() also works with no fault set.
    const int number = ++counters[static_cast<std::size_t>(call)];
    if (!armed.load(std::memory_order_acquire))
        return false;
    if (const int delay = delaysMs[static_cast<std::size_t>(call)].load())
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // Taken after the sleep, so that a delayed call does not hold up other threads.
    const std::lock_guard lock(faultMutex);
    for (const Fault& fault : faults) {
        if (fault.call != call || number < fault.first)
            continue;
        // With first 3 and count 2, calls 3 and 4 fail and call 5 goes through.
        if (fault.count >= 0 && number >= fault.first + fault.count)
            continue;
        if (fault.throws)
            throw std::system_error(fault.error, std::generic_category());
        errno = fault.error;
        return true;
    }
    return false;
}

ssize_t readBack(int fd, void* buffer, size_t size, Offset offset,
                 ssize_t (*read)(int fd, void* buffer, size_t size, Offset offset))
{
    if (injected(Call::ReadBack))
        return -1;
    const int number = counters[static_cast<std::size_t>(Call::ReadBack)].load();
    if (!armed.load(std::memory_order_acquire))
        return read(fd, buffer, size, offset);
    if (const int block = readBackBlock.load(); block > 0 && offset % block != 0) {
        errno = EINVAL;
        return -1;
    }
    const std::lock_guard lock(faultMutex);
    if (fd == endedFd && offset == 0)
        endedFd = -1; // a new reader with the same number starts from the top
    if (fd == endedFd)
        return 0;
    ssize_t n = read(fd, buffer, size, offset);
    for (const Damaged& damaged : damages) {
        if (damaged.nth != number || n <= 0)
            continue;
        if (damaged.damage == Damage::FlipByte) {
            static_cast<unsigned char*>(buffer)[n / 2] ^= 0x10;
        } else {
            // A read of 4096 bytes reports 2048; later reads of this descriptor past offset 0 then
            // return 0, like the end of a file.
            n /= 2;
            endedFd = fd;
        }
    }
    return n;
}

// Descriptor numbers are reused, so the mark has to go with the close, or another file would seem
// to end early.
void closed(int fd)
{
    if (!armed.load(std::memory_order_acquire))
        return;
    const std::lock_guard lock(faultMutex);
    if (fd == endedFd)
        endedFd = -1;
}

} // namespace Seam

void failCall(Call call, int nth, int error, int count)
{
    const std::lock_guard lock(faultMutex);
    // Faults add up until clearFaults(); where several match one call, the first added decides.
    faults.push_back({call, nth, error, count});
    armed.store(true, std::memory_order_release);
}

void throwAt(Call call, int nth, int error)
{
    const std::lock_guard lock(faultMutex);
    faults.push_back({call, nth, error, 1, true});
    armed.store(true, std::memory_order_release);
}

void delayCall(Call call, std::chrono::milliseconds delay)
{
    // Replaces an earlier delay of the same kind instead of adding to it.
    delaysMs[static_cast<std::size_t>(call)].store(int(delay.count()));
    armed.store(true, std::memory_order_release);
}

void alignReadBack(int block)
{
    readBackBlock.store(block);
    armed.store(true, std::memory_order_release);
}

void damageReadBack(int nth, Damage damage)
{
    const std::lock_guard lock(faultMutex);
    damages.push_back({nth, damage});
    armed.store(true, std::memory_order_release);
}

// Disarming alone would not do: the next setter arms the seam again, and leftover delays, damages
// or block size would act once more.
void clearFaults()
{
    const std::lock_guard lock(faultMutex);
    faults.clear();
    damages.clear();
    endedFd = -1;
    armed.store(false, std::memory_order_release);
    for (auto& counter : counters)
        counter.store(0);
    for (auto& delay : delaysMs)
        delay.store(0);
    readBackBlock.store(0);
}

int callCount(Call call)
{
    return counters[static_cast<std::size_t>(call)].load();
}

} // namespace FileSystemCalls
