#pragma once

#include "platform/FileIdentity.h"

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

struct statfs;

// The entries of one folder, read in one go: the stand-in for the run-time
// library's FindFirst/FindNext/FindClose. Names are the raw bytes from the
// disk; "." and ".." are never part of a listing. A name that begins with "."
// counts as hidden. The hidden and system marks that cards formatted under
// Windows carry are read for the folder itself where the driver exposes them
// (see FolderMarks), never for each file.
class DirectoryListing
{
public:
    // Attribute bits as the search knows them.
    static constexpr int faHidden = 0x02;
    static constexpr int faSysFile = 0x04;
    static constexpr int faDirectory = 0x10;
    static constexpr int faAnyFile = 0x1FF;

    class FolderMarks;

    // Reads every entry of the folder at the native path. Returns 0, or the
    // system's error code when the folder cannot be opened; an error while
    // reading ends the listing with the entries read so far.
    // With marks given, the folder's own hidden and system marks are read
    // first, into folderAttributes(); a folder that carries one of them is
    // left unread (no entries), since the search never enters it.
    int read(const char* nativePath, FolderMarks* marks = nullptr);

    // faHidden and faSysFile as the folder read carries them; always 0 when
    // read() was not given marks.
    int folderAttributes() const { return m_folderAttributes; }

    qsizetype count() const { return qsizetype(m_entries.size()); }
    std::string_view name(qsizetype i) const
    {
        const Entry& e = m_entries[size_t(i)];
        return {m_names.data() + e.offset, e.length};
    }
    // faDirectory for folders and links to folders; faHidden for dot names.
    int attributes(qsizetype i) const { return m_entries[size_t(i)].attributes; }

    // The entry's size and modification time (seconds since 1970 UTC) where
    // the listing tells them, as on Windows for files that are no links; a
    // size of -1 where it does not, as on Linux.
    qint64 size(qsizetype i) const { return m_entries[size_t(i)].size; }
    qint64 modified(qsizetype i) const { return m_entries[size_t(i)].modified; }

    // Device and inode of the folder that was read (on Windows the volume's
    // serial number and the folder's file index), to tell when a walk comes
    // back to a folder it is already in.
    std::uint64_t device() const { return m_device; }
    std::uint64_t inode() const { return m_inode; }

    // Which file the entry is, as far as the file system keeps it for good:
    // the inode number from the listing where the file system keeps one
    // (ext4, xfs, btrfs, NTFS, ...), none where they may change (FAT, exFAT,
    // FUSE); the device always, on Windows the volume.
    FileIdentity identity(qsizetype i) const { return {m_entryDevice, m_entries[size_t(i)].inode}; }

    // Reads the hidden and system marks of open folders, deciding once per
    // device whether its file system can carry them at all:
    // - FAT and exFAT of the kernel: the FAT_IOCTL_GET_ATTRIBUTES ioctl;
    // - NTFS of the kernel (ntfs3): the extended attribute system.dos_attrib;
    // - FUSE (ntfs-3g): the extended attribute system.ntfs_attrib_be.
    // A FUSE driver without that attribute (fusefat, exfat-fuse), an older
    // kernel driver without the call, and every other file system (ext4, xfs,
    // btrfs, ...) cost no call at all after the first answer. One object
    // serves one walk: a device number may come back with another card.
    class FolderMarks
    {
    public:
        // The system calls behind the marks. Tests replace them to stand in
        // for a file system they cannot mount.
        struct Calls
        {
            int (*fstatfs)(int fd, struct statfs* info);
            // FAT_IOCTL_GET_ATTRIBUTES: 0 and the attribute bits, or -1 and errno.
            int (*fatAttributes)(int fd, std::uint32_t* attributes);
            ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t size);
        };
        // Replaces the calls for every FolderMarks made afterwards; nullptr
        // gives back the system's.
        static void setCalls(const Calls* calls);

        FolderMarks();

        // faHidden | faSysFile as the open folder carries them; 0 where the
        // file system has no such marks or the call fails.
        int of(int fd, dev_t device);

    private:
        enum class Source : unsigned char
        {
            None,
            FatIoctl,
            DosAttrib,
            NtfsAttribBe
        };
        Source sourceOf(int fd, dev_t device);

        Calls m_calls;
        // Usually one or two devices per walk: a short list beats a map.
        std::vector<std::pair<dev_t, Source>> m_devices;
    };

    // A name pattern of the platform: "*" stands for any run of characters,
    // "?" for one, letter case is ignored; "*.*" matches every name.
    class Pattern
    {
    public:
        explicit Pattern(const QString& pattern);
        bool matches(std::string_view nativeName) const;
        const QString& text() const { return m_text; }

    private:
        enum class Shape : unsigned char
        {
            Everything,
            Suffix,
            General
        };
        bool matchesSlow(std::string_view nativeName) const;

        QString m_text;
        Shape m_shape = Shape::General;
        bool m_ascii = true;
        std::string m_folded;               // ASCII pattern, lower case (without the "*" of a suffix)
        std::vector<char32_t> m_codePoints; // the whole pattern, case folded
    };

private:
    struct Entry
    {
        size_t offset;
        size_t length;
        int attributes;
        std::uint64_t inode; // 0 where not kept for good
        qint64 size = -1;
        qint64 modified = 0;
    };
    std::vector<Entry> m_entries;
    std::string m_names;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::uint64_t m_entryDevice = 0; // 0 where the folder could not tell
    int m_folderAttributes = 0;
};
