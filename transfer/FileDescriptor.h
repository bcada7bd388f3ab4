#pragma once

#include "transfer/FileSystemCalls.h"

#include <cerrno>
#include <utility>

// A file descriptor of the transfer's system calls that closes itself.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0) {
            const int saved = errno;
            FileSystemCalls::close(std::exchange(m_fd, -1));
            errno = saved;
        }
    }
    // Closes and passes on close's own result: some filesystems report a
    // late write error only here.
    int close() { return FileSystemCalls::close(std::exchange(m_fd, -1)); }

private:
    int m_fd = -1;
};
