/*
 * Checks that TGetUSBDrive picks the right mounted medium out of a mount table and a sysfs tree.
 * FakeMachine supplies both, and its mountInfo() and sysfs() paths go to the constructor in place
 * of the real ones. The disks are the same for each data row and only the mount table varies. The
 * device number in a mount entry ties it to a disk or partition.
 */
#include "common/FakeMachine.h"
#include "discovery/UDrive.h"

#include <QTest>

class TestDriveDetection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void machines_data();
    void machines();
    void everyCallLooksAgain();
    void missingMountTable();
};

void TestDriveDetection::machines_data()
{
    QTest::addColumn<QStringList>("mounts");
    QTest::addColumn<QString>("expected");

    const QString root =
        FakeMachine::mount(20, QStringLiteral("8:1"), QStringLiteral("/"), QStringLiteral("ext4"));
    const QString home =
        FakeMachine::mount(21, QStringLiteral("8:2"), QStringLiteral("/home"), QStringLiteral("ext4"));
    const QString proc =
        FakeMachine::mount(22, QStringLiteral("0:22"), QStringLiteral("/proc"), QStringLiteral("proc"));
    const QString tmp =
        FakeMachine::mount(23, QStringLiteral("0:45"), QStringLiteral("/tmp"), QStringLiteral("tmpfs"));
    const QString stick = FakeMachine::mount(30, QStringLiteral("8:17"), QStringLiteral("/media/anna/STICK"),
                                             QStringLiteral("vfat"));
    // 8:32 is the number of the whole disk sdc, which machines() gives no partition, so the lookup
    // has to work for a mounted disk as well as for a mounted partition.
    const QString reader = FakeMachine::mount(
        31, QStringLiteral("8:32"), QStringLiteral("/media/anna/EOS_DIGITAL"), QStringLiteral("exfat"));
    // 179:1 belongs to mmcblk0, which is added with the same false flag as the fixed disk sda. Its
    // row still expects a hit, so that flag alone must not decide.
    const QString sdSlot = FakeMachine::mount(32, QStringLiteral("179:1"),
                                              QStringLiteral("/media/anna/SDKARTE"), QStringLiteral("vfat"));
    // A mount table writes a blank in a path as a backslash and octal 040. The row expects it
    // turned back into a real blank.
    const QString blanks = FakeMachine::mount(
        33, QStringLiteral("8:17"), QStringLiteral("/media/anna/MEIN\\040STICK"), QStringLiteral("vfat"));

    QTest::addRow("fixed disks only") << QStringList{root, home, proc, tmp} << QString();
    QTest::addRow("a USB stick") << QStringList{root, proc, stick} << QStringLiteral("/media/anna/STICK/");
    QTest::addRow("a card reader without partitions")
        << QStringList{root, reader} << QStringLiteral("/media/anna/EOS_DIGITAL/");
    QTest::addRow("an SD slot that does not report removable")
        << QStringList{root, sdSlot} << QStringLiteral("/media/anna/SDKARTE/");
    // EOS_DIGITAL sorts before SDKARTE and STICK. Its entry comes last and has a higher mount
    // number than the stick's, so the order of the table must not matter.
    QTest::addRow("first in order of mount point")
        << QStringList{root, stick, sdSlot, reader} << QStringLiteral("/media/anna/EOS_DIGITAL/");
    QTest::addRow("a stick mounted at a path with a blank")
        << QStringList{root, blanks} << QStringLiteral("/media/anna/MEIN STICK/");
    QTest::addRow("nothing mounted at all") << QStringList{} << QString();
}

void TestDriveDetection::machines()
{
    QFETCH(QStringList, mounts);
    QFETCH(QString, expected);

    FakeMachine machine;
    machine.addDisk(QStringLiteral("sda"), QStringLiteral("8:0"), false);
    machine.addPartition(QStringLiteral("sda"), QStringLiteral("sda1"), QStringLiteral("8:1"));
    machine.addPartition(QStringLiteral("sda"), QStringLiteral("sda2"), QStringLiteral("8:2"));
    machine.addDisk(QStringLiteral("sdb"), QStringLiteral("8:16"), true);
    machine.addPartition(QStringLiteral("sdb"), QStringLiteral("sdb1"), QStringLiteral("8:17"));
    machine.addDisk(QStringLiteral("sdc"), QStringLiteral("8:32"), true);
    machine.addDisk(QStringLiteral("mmcblk0"), QStringLiteral("179:0"), false);
    machine.addPartition(QStringLiteral("mmcblk0"), QStringLiteral("mmcblk0p1"), QStringLiteral("179:1"));
    machine.setMounts(mounts);
    // A failed check inside a helper returns only from that helper, so the test has to ask before
    // it goes on.
    if (QTest::currentTestFailed())
        return;

    TGetUSBDrive drive(machine.mountInfo(), machine.sysfs());
    QCOMPARE(drive.FindUSBDrive(), expected);
}

void TestDriveDetection::everyCallLooksAgain()
{
    FakeMachine machine;
    machine.addDisk(QStringLiteral("sdb"), QStringLiteral("8:16"), true);
    machine.addPartition(QStringLiteral("sdb"), QStringLiteral("sdb1"), QStringLiteral("8:17"));
    machine.setMounts({FakeMachine::mount(30, QStringLiteral("8:17"), QStringLiteral("/media/a/STICK"),
                                          QStringLiteral("vfat"))});
    TGetUSBDrive drive(machine.mountInfo(), machine.sysfs());
    QCOMPARE(drive.FindUSBDrive(), QStringLiteral("/media/a/STICK/"));
    // The same object is asked again after the table was emptied. A result kept from the first
    // call would still name the stick.
    machine.setMounts({});
    QCOMPARE(drive.FindUSBDrive(), QString());
}

void TestDriveDetection::missingMountTable()
{
    // Neither path exists. That has to give the same empty answer as a machine with nothing
    // mounted.
    TGetUSBDrive drive(QStringLiteral("/nonexistent/mountinfo"), QStringLiteral("/nonexistent/sys"));
    QCOMPARE(drive.FindUSBDrive(), QString());
}

QTEST_GUILESS_MAIN(TestDriveDetection)
#include "test_drive_detection.moc"
