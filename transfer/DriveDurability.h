#pragma once

#include <QByteArray>

// Whether a drive keeps what it is told to keep. Some FUSE drivers write
// nothing to the disk until they are unmounted: they answer every fsync with
// success and every read from their memory, so a copy looks safe and is not.
// A move onto such a drive must keep its originals.
namespace DriveDurability {

// The file-system type of the mount that holds this device, as
// /proc/self/mountinfo names it ("ext4", "fuse.fusefat"); empty when none
// of its lines names the device.
QByteArray mountType(const QByteArray& mountInfo, unsigned major, unsigned minor);

// Drivers that save only when unmounted: fusefat, and the archive file
// systems fuse-zip and archivemount.
bool savesOnlyWhenUnmounted(const QByteArray& mountType);

// For the open folder's drive; false where it cannot be told (and on Windows,
// whose drivers honour a flush).
bool folderSavesOnlyWhenUnmounted(int dirFd);

} // namespace DriveDurability
