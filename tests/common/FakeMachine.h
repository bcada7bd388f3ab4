#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A fake machine: a sysfs tree of block devices and a mount table.
class FakeMachine
{
public:
    QString sysfs() const { return m_dir.path() + QStringLiteral("/sys"); }
    QString mountInfo() const { return m_dir.path() + QStringLiteral("/mountinfo"); }

    // A disk with the given removable flag and optional partitions; each
    // device is reachable as /sys/dev/block/<major:minor>.
    void addDisk(const QString& name, const QString& majorMinor, bool removable)
    {
        const QString disk = sysfs() + QStringLiteral("/block/") + name;
        QDir().mkpath(disk);
        write(disk + QStringLiteral("/removable"), removable ? "1\n" : "0\n");
        link(QStringLiteral("../../block/") + name, majorMinor);
    }
    void addPartition(const QString& disk, const QString& name, const QString& majorMinor)
    {
        const QString part = sysfs() + QStringLiteral("/block/") + disk + u'/' + name;
        QDir().mkpath(part);
        write(part + QStringLiteral("/partition"), "1\n");
        link(QStringLiteral("../../block/") + disk + u'/' + name, majorMinor);
    }
    void setMounts(const QStringList& lines) { write(mountInfo(), lines.join(u'\n').toUtf8() + '\n'); }

    static QString mount(int id, const QString& majorMinor, const QString& mountPoint, const QString& type)
    {
        return QStringLiteral("%1 1 %2 / %3 rw,nosuid,nodev shared:%1 - %4 /dev/x rw")
            .arg(id)
            .arg(majorMinor, mountPoint, type);
    }

private:
    static void write(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    void link(const QString& target, const QString& majorMinor)
    {
        QDir().mkpath(sysfs() + QStringLiteral("/dev/block"));
        QVERIFY(QFile::link(target, sysfs() + QStringLiteral("/dev/block/") + majorMinor));
    }

    QTemporaryDir m_dir;
};
