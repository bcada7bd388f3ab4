#pragma once

#include "discovery/DriveDetectionPaths.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

// A fake machine: a sysfs tree of block devices and a mount table, laid out
// as the kernel shows them.
class FakeMachine
{
public:
    QString sysfs() const { return m_dir.path() + QStringLiteral("/sys"); }
    QString mountInfo() const { return m_dir.path() + QStringLiteral("/mountinfo"); }
    DriveDetectionPaths paths() const { return {mountInfo(), sysfs()}; }

    // A disk with the given removable flag and a medium in it; each device is
    // reachable as /sys/dev/block/<major:minor> and /sys/class/block/<name>.
    void addDisk(const QString& name, const QString& majorMinor, bool removable)
    {
        addDevice(name, name, majorMinor);
        write(folder(name) + QStringLiteral("/removable"), removable ? "1\n" : "0\n");
    }
    void addPartition(const QString& disk, const QString& name, const QString& majorMinor)
    {
        addDevice(name, m_folders.value(disk) + u'/' + name, majorMinor);
        write(folder(name) + QStringLiteral("/partition"), "1\n");
    }
    // An opened encrypted or mapped device (dm-N) over the named devices.
    void addMapped(const QString& name, const QString& majorMinor, const QByteArray& mapperName,
                   const QStringList& slaves)
    {
        addDisk(name, majorMinor, false);
        QDir().mkpath(folder(name) + QStringLiteral("/dm"));
        write(folder(name) + QStringLiteral("/dm/name"), mapperName + '\n');
        QDir().mkpath(folder(name) + QStringLiteral("/slaves"));
        for (const QString& slave : slaves)
            link(QStringLiteral("../../") + m_folders.value(slave),
                 folder(name) + QStringLiteral("/slaves/") + slave);
    }
    // device/type: a SCSI peripheral type ("0" disk, "5" CD/DVD) or an MMC
    // card type ("SD", "MMC").
    void setDeviceType(const QString& disk, const QByteArray& type)
    {
        QDir().mkpath(folder(disk) + QStringLiteral("/device"));
        write(folder(disk) + QStringLiteral("/device/type"), type + '\n');
    }
    // In 512-byte sectors; 0 is a reader without a card.
    void setSize(const QString& device, qint64 sectors)
    {
        write(folder(device) + QStringLiteral("/size"), QByteArray::number(sectors) + '\n');
    }
    void setMounts(const QStringList& lines) { write(mountInfo(), lines.join(u'\n').toUtf8() + '\n'); }

    // One line of /proc/self/mountinfo; root is the folder of the file system
    // that is mounted ("/" but for bind mounts and subvolumes).
    static QString mount(int id, const QString& majorMinor, const QString& mountPoint, const QString& type,
                         const QString& source = QStringLiteral("/dev/x"),
                         const QString& root = QStringLiteral("/"))
    {
        return QStringLiteral("%1 1 %2 %3 %4 rw,nosuid,nodev shared:%1 - %5 %6 rw")
            .arg(id)
            .arg(majorMinor, root, mountPoint, type, source);
    }

private:
    QString folder(const QString& device) const
    {
        return sysfs() + QStringLiteral("/block/") + m_folders.value(device);
    }
    void addDevice(const QString& name, const QString& relative, const QString& majorMinor)
    {
        m_folders.insert(name, relative);
        QDir().mkpath(folder(name));
        write(folder(name) + QStringLiteral("/size"), "31116288\n");
        QDir().mkpath(sysfs() + QStringLiteral("/dev/block"));
        QDir().mkpath(sysfs() + QStringLiteral("/class/block"));
        link(QStringLiteral("../../block/") + relative, sysfs() + QStringLiteral("/dev/block/") + majorMinor);
        link(QStringLiteral("../../block/") + relative, sysfs() + QStringLiteral("/class/block/") + name);
    }
    static void write(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    static void link(const QString& target, const QString& path) { QVERIFY(QFile::link(target, path)); }

    QTemporaryDir m_dir;
    QHash<QString, QString> m_folders; // device name -> folder under /sys/block
};
