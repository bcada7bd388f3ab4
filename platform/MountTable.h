#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The kernel's table of mounts (/proc/self/mountinfo), one entry a mount.
// Linux only; elsewhere it reads as empty.
namespace MountTable {

struct Mount
{
    QByteArray majorMinor; // the device, "8:17"
    QByteArray root;       // the folder of the file system that is mounted
    QByteArray mountPoint; // as the system spells it
    QByteArray type;       // "ext4", "fuse.fusefat"
    QByteArray source;     // "/dev/sdb1"
};

// The lines of such a table; lines that are not whole are left out.
QList<Mount> parse(const QByteArray& table);
// The table at path; empty where it cannot be read.
QList<Mount> read(const QString& path = QStringLiteral("/proc/self/mountinfo"));

QByteArray deviceText(unsigned major, unsigned minor);

} // namespace MountTable
