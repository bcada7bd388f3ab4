#include "transfer/DriveDurability.h"

#include <QList>

#ifndef _WIN32
#include <QFile>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace DriveDurability {

QByteArray mountType(const QByteArray& mountInfo, unsigned major, unsigned minor)
{
    const QByteArray device = QByteArray::number(major) + ':' + QByteArray::number(minor);
    for (const QByteArray& line : mountInfo.split('\n')) {
        // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the
        // optional fields end at a lone "-", the type follows it.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 4 || fields[2] != device)
            continue;
        const qsizetype separator = fields.indexOf("-", 4);
        if (separator > 0 && separator + 1 < fields.size())
            return fields[separator + 1];
    }
    return {};
}

bool savesOnlyWhenUnmounted(const QByteArray& mountType)
{
    // A FUSE mount is "fuse.<driver>" or "fuseblk.<driver>".
    const qsizetype dot = mountType.indexOf('.');
    if (dot < 0 || !mountType.startsWith("fuse"))
        return false;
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
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A proc file tells its size as 0: read to the end.
    return savesOnlyWhenUnmounted(mountType(file.readAll(), ::major(st.st_dev), ::minor(st.st_dev)));
#endif
}

} // namespace DriveDurability
