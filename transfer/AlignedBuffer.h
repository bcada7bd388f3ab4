#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// Memory that begins on a block border, as a read or write past the system's
// cache wants it.
class AlignedBuffer
{
public:
    static constexpr std::size_t Block = 4096;

    explicit AlignedBuffer(std::size_t size)
        : m_data(static_cast<char*>(::operator new[](size, std::align_val_t(Block))))
    {}

    char* data() const { return m_data.get(); }

    // Whether a read or write of size bytes at offset into buffer lies on
    // block borders throughout.
    static bool onBorders(const void* buffer, std::uint64_t offset, std::size_t size)
    {
        return reinterpret_cast<std::uintptr_t>(buffer) % Block == 0 && offset % Block == 0 &&
               size % Block == 0;
    }

private:
    struct Release
    {
        void operator()(char* data) const { ::operator delete[](data, std::align_val_t(Block)); }
    };
    std::unique_ptr<char, Release> m_data;
};
