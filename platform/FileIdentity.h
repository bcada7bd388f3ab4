#pragma once

#include <cstdint>

// Which file a path named when it was looked at, by what its file system
// keeps of a file for good: the inode number (on Windows the file's index)
// where the file system keeps it; otherwise the size and modification time,
// where they were read. FAT and exFAT make their inode numbers up whenever a
// file is read in again, and so do FUSE drivers without numbers of their own
// once the kernel has let go of a file: the same file may come back under
// another number at any time. The device names the mount the file was on.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;   // 0 where the file system does not keep it
    std::int64_t size = -1;    // -1 where not read
    std::int64_t modified = 0; // nanoseconds since 1970 UTC, where size was read

    bool known() const { return device != 0; }

    // Whether the file found now may be the one this identity was taken of.
    // On the same device: the inode where both tell one, else the size and
    // time where both tell them. A device that is no longer mounted (a card
    // taken out and put back comes with another number) is not held against
    // the file; a file on another device while this one is still mounted is
    // another file (a folder replaced by a link).
    bool matches(const FileIdentity& now, bool deviceGone = false) const
    {
        if (!known() || !now.known())
            return true;
        if (device != now.device && !deviceGone)
            return false;
        if (inode != 0 && now.inode != 0)
            return inode == now.inode;
        if (size >= 0 && now.size >= 0)
            return size == now.size && modified == now.modified;
        return true;
    }
    bool operator==(const FileIdentity&) const = default;

    // Whether the file system that holds the path (links followed) keeps
    // its inode numbers for good; false where it cannot be told.
    static bool keepsInodesAt(const char* nativePath);
    // The same for an open file or folder.
    static bool keepsInodes(int fd);
    // Whether a file system of this device is mounted now. Always true on
    // Windows, where a volume keeps its serial number however often it is
    // put in.
    static bool mounted(std::uint64_t device);
};
