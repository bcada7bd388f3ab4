#include "discovery/UDrive.h"

#include "platform/FileNames.h"
#include "platform/MountTable.h"
#include "platform/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

TGetUSBDrive::TGetUSBDrive(DriveDetectionPaths paths) : m_paths(std::move(paths)) {}

#ifdef Q_OS_WIN

namespace {

// A card reader's empty slot is a removable drive too, one that is not
// ready; it must not win over the slot that holds the card. Asked without the
// system's "no disk in the drive" message.
bool holdsMedium(const wchar_t* root)
{
    DWORD previousMode = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previousMode);
    const bool ready = ::GetDiskFreeSpaceExW(root, nullptr, nullptr, nullptr);
    ::SetThreadErrorMode(previousMode, nullptr);
    return ready;
}

} // namespace

QStringList TGetUSBDrive::FindUSBDrives() const
{
    QStringList drives;
    for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
        const wchar_t root[] = {letter, L':', L'\\', 0};
        if (GetDriveTypeW(root) == DRIVE_REMOVABLE && holdsMedium(root))
            drives.append(QString::fromWCharArray(root));
    }
    return drives;
}

#else

namespace {

// A file system on one of these makes its disks part of the running system;
// taking such a disk as the source would walk, and perhaps move, the user's
// own files.
constexpr const char* SystemMountPoints[] = {"/",    "/boot", "/boot/efi", "/boot/firmware",
                                             "/usr", "/var",  "/home"};

// Devices stacked deeper than this are not followed (and a loop is cut off).
constexpr int MaxStackDepth = 8;

using MountTable::Mount;

QList<Mount> readMountTable(const QString& path)
{
    return MountTable::read(path);
}

QByteArray readAttribute(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(256).trimmed();
}

// The sysfs folder of the device behind a mount, or empty text. File systems
// that span devices (btrfs) and FUSE report no device number; their source
// then names the device.
QString deviceFolder(const QString& sysfs, const Mount& mount)
{
    if (!mount.majorMinor.startsWith("0:"))
        return QFileInfo(sysfs + QStringLiteral("/dev/block/") + QString::fromLatin1(mount.majorMinor))
            .canonicalFilePath();
    if (!mount.source.startsWith("/dev/"))
        return {};
    const QString classBlock = sysfs + QStringLiteral("/class/block/");
    if (mount.source.startsWith("/dev/mapper/")) {
        const QByteArray name = mount.source.mid(12);
        const QStringList mapped = QDir(classBlock).entryList({QStringLiteral("dm-*")}, QDir::Dirs);
        for (const QString& dm : mapped) {
            if (readAttribute(classBlock + dm + QStringLiteral("/dm/name")) == name)
                return QFileInfo(classBlock + dm).canonicalFilePath();
        }
        return {};
    }
    const QString name = QFileInfo(FileNames::decode(mount.source)).fileName();
    return QFileInfo(classBlock + name).canonicalFilePath();
}

// The whole disks a device lives on: a partition's disk, and beneath an opened
// encrypted, mapped or RAID device the disks of the devices it is made of.
void collectDisks(const QString& device, QSet<QString>& disks, int depth = 0)
{
    if (device.isEmpty() || depth > MaxStackDepth)
        return;
    const QString disk =
        QFileInfo::exists(device + QStringLiteral("/partition")) ? QFileInfo(device).absolutePath() : device;
    const QFileInfoList slaves =
        QDir(disk + QStringLiteral("/slaves")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (slaves.isEmpty()) {
        disks.insert(disk);
        return;
    }
    for (const QFileInfo& slave : slaves)
        collectDisks(slave.canonicalFilePath(), disks, depth + 1);
}

// A card or stick: what a desktop shows as one, never a disk built in.
bool isRemovableDisk(const QString& disk)
{
    const QByteArray type = readAttribute(disk + QStringLiteral("/device/type"));
    // Optical drives report removable media too; a DVD is no camera card.
    // SCSI peripheral type 5 is a CD/DVD drive.
    if (QFileInfo(disk).fileName().startsWith(QStringLiteral("sr")) || type == "5")
        return false;
    // The kernel never flags MMC disks removable; the card type tells an SD
    // card in a slot from soldered eMMC ("MMC") or an SDIO function.
    if (type == "SD")
        return true;
    if (type == "MMC" || type == "SDIO")
        return false;
    return readAttribute(disk + QStringLiteral("/removable")) == "1";
}

// A card reader without a card reports zero sectors; a mount left behind
// after the card was pulled leads nowhere.
bool hasMedium(const QString& disk)
{
    return readAttribute(disk + QStringLiteral("/size")) != "0";
}

} // namespace

QStringList TGetUSBDrive::FindUSBDrives() const
{
    const QList<Mount> mounts = readMountTable(m_paths.mountInfoPath);

    QSet<QString> systemDisks;
    for (const Mount& mount : mounts) {
        const bool system = std::any_of(std::begin(SystemMountPoints), std::end(SystemMountPoints),
                                        [&](const char* point) { return mount.mountPoint == point; });
        if (system)
            collectDisks(deviceFolder(m_paths.sysfsRoot, mount), systemDisks);
    }

    QStringList mountPoints;
    for (const Mount& mount : mounts) {
        // A bind mount of a folder inside a drive is not the drive's root.
        if (mount.root != "/")
            continue;
        QSet<QString> disks;
        collectDisks(deviceFolder(m_paths.sysfsRoot, mount), disks);
        if (disks.isEmpty() || disks.intersects(systemDisks))
            continue;
        if (std::all_of(disks.cbegin(), disks.cend(),
                        [](const QString& disk) { return isRemovableDisk(disk) && hasMedium(disk); }))
            mountPoints.append(FileNames::decode(mount.mountPoint));
    }
    // Sorted as mounted, before the separator is added ("/media/a" before
    // "/media/a b"); a point mounted over twice counts once.
    std::sort(mountPoints.begin(), mountPoints.end());
    mountPoints.erase(std::unique(mountPoints.begin(), mountPoints.end()), mountPoints.end());
    for (QString& point : mountPoints)
        point = SysUtils::includeTrailingPathDelimiter(point);
    return mountPoints;
}

#endif

QString TGetUSBDrive::FindUSBDrive()
{
    FDrive = FindUSBDrives().value(0);
    return FDrive;
}
