#include "platform/FileIdentity.h"

#include <QtGlobal>

#ifndef Q_OS_WIN
#include "platform/MountTable.h"

#include <QByteArray>
#include <algorithm>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#endif

namespace {

#ifndef Q_OS_WIN
// File-system types as statfs reports them (not all of them are in every
// version of <linux/magic.h>).
constexpr std::uint32_t MsdosMagic = 0x4d44;     // vfat and msdos
constexpr std::uint32_t ExfatMagic = 0x2011bab0; // the kernel's exFAT
constexpr std::uint32_t FuseMagic = 0x65735546;  // every FUSE driver: exfat-fuse, fusefat, ntfs-3g, ...

// FUSE counts in: whether a driver keeps numbers of its own cannot be told
// from outside, and those without hand out new ones for a file the kernel
// has let go of.
bool keeps(const struct statfs& info)
{
    const auto type = static_cast<std::uint32_t>(info.f_type);
    return type != MsdosMagic && type != ExfatMagic && type != FuseMagic;
}
#endif

} // namespace

#ifdef Q_OS_WIN
bool FileIdentity::keepsInodesAt(const char*)
{
    return true;
}

bool FileIdentity::keepsInodes(int)
{
    return true;
}

bool FileIdentity::mounted(std::uint64_t)
{
    return true;
}
#else
bool FileIdentity::keepsInodesAt(const char* nativePath)
{
    struct statfs info
    {
    };
    return ::statfs(nativePath, &info) == 0 && keeps(info);
}

bool FileIdentity::keepsInodes(int fd)
{
    struct statfs info
    {
    };
    return ::fstatfs(fd, &info) == 0 && keeps(info);
}

// The mount table names each mount's device as "major:minor" in its third
// field. Where the table cannot be read, the device counts as mounted: a
// file on another one is then another file.
bool FileIdentity::mounted(std::uint64_t device)
{
    const QList<MountTable::Mount> mounts = MountTable::read();
    if (mounts.isEmpty())
        return true;
    const QByteArray wanted = MountTable::deviceText(major(dev_t(device)), minor(dev_t(device)));
    return std::any_of(mounts.cbegin(), mounts.cend(),
                       [&](const MountTable::Mount& mount) { return mount.majorMinor == wanted; });
}
#endif
