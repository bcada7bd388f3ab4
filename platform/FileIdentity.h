#pragma once

#include <cstdint>

// Which file a path named when it was listed: the device and inode number (on
// Windows the volume's serial number and the file's index). A part that the
// file system does not keep for good is 0 and compares with anything: FAT and
// exFAT make their inode numbers up each time they read a folder.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool known() const { return device != 0; }
    // Whether a file of this device and inode may be the one listed.
    bool matches(std::uint64_t otherDevice, std::uint64_t otherInode) const
    {
        return !known() || (device == otherDevice && (inode == 0 || inode == otherInode));
    }
    bool operator==(const FileIdentity&) const = default;
};
