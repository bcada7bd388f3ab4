#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Memory that begins on a block border, as a read or write past the system's
// cache wants it.
class AlignedBuffer
{
public:
    static constexpr std::size_t Block = 4096;

    explicit AlignedBuffer(std::size_t size) : m_storage(std::make_unique_for_overwrite<char[]>(size + Block))
    {
        void* start = m_storage.get();
        std::size_t space = size + Block;
        m_data = static_cast<char*>(std::align(Block, size, start, space));
    }

    char* data() const { return m_data; }

    // Whether a read or write of size bytes at offset into buffer lies on
    // block borders throughout.
    static bool onBorders(const void* buffer, std::uint64_t offset, std::size_t size)
    {
        return reinterpret_cast<std::uintptr_t>(buffer) % Block == 0 && offset % Block == 0 &&
               size % Block == 0;
    }

private:
    std::unique_ptr<char[]> m_storage;
    char* m_data = nullptr;
};
