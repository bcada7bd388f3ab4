/*
 * Finds the mount a folder lies on by matching its major and minor device numbers against the
 * mount table, then judges the driver by the mount's type text. What cannot be told, such as a
 * failed fstat or a device that no mount lists, comes out as false.
 */
#include "transfer/DriveDurability.h"

#include "platform/MountTable.h"

#include <QList>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace DriveDurability {

QByteArray mountType(const QByteArray& mountInfo, unsigned major, unsigned minor)
{
    const QByteArray device = MountTable::deviceText(major, minor);
    for (const MountTable::Mount& mount : MountTable::parse(mountInfo)) {
        if (mount.majorMinor == device)
            return mount.type;
    }
    return {};
}

bool savesOnlyWhenUnmounted(const QByteArray& mountType)
{
    // A FUSE mount is "fuse.<driver>" or "fuseblk.<driver>".
    const qsizetype dot = mountType.indexOf('.');
    if (dot < 0 || !mountType.startsWith("fuse"))
        return false;
    // "fuse.fusefat" has its dot at 4, which leaves "fusefat" and a match; "ext4" has no dot and
    // was turned away above.
    const QByteArray driver = mountType.mid(dot + 1);
    return driver == "fusefat" || driver == "fuse-zip" || driver == "archivemount";
}

bool folderSavesOnlyWhenUnmounted(int dirFd)
{
#ifdef _WIN32
    Q_UNUSED(dirFd);
    return false;
#else
    struct stat st;
    if (::fstat(dirFd, &st) != 0)
        return false;
    const QByteArray device = MountTable::deviceText(::major(st.st_dev), ::minor(st.st_dev));
    for (const MountTable::Mount& mount : MountTable::read()) {
        if (mount.majorMinor == device)
            return savesOnlyWhenUnmounted(mount.type);
    }
    return false;
#endif
}

} // namespace DriveDurability
