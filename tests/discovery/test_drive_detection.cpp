#include "common/FakeMachine.h"
#include "discovery/UDrive.h"

#include <QTest>

class TestDriveDetection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void machines_data();
    void machines();
    void everyCallLooksAgain();
    void everyDriveInOrder();
    void missingMountTable();
};

namespace {

QString mount(int id, const char* majorMinor, const char* mountPoint, const char* type,
              const char* source = "/dev/x", const char* root = "/")
{
    return FakeMachine::mount(id, QString::fromLatin1(majorMinor), QString::fromUtf8(mountPoint),
                              QString::fromLatin1(type), QString::fromLatin1(source),
                              QString::fromLatin1(root));
}

// Every kind of drive at once; each row mounts the ones its machine has.
void buildMachine(FakeMachine& machine)
{
    // The built-in SATA disk, its third partition an encrypted home.
    machine.addDisk(QStringLiteral("sda"), QStringLiteral("8:0"), false);
    machine.setDeviceType(QStringLiteral("sda"), "0");
    for (int i = 1; i <= 3; ++i)
        machine.addPartition(QStringLiteral("sda"), QStringLiteral("sda%1").arg(i),
                             QStringLiteral("8:%1").arg(i));
    machine.addMapped(QStringLiteral("dm-1"), QStringLiteral("254:1"), "luks-home", {QStringLiteral("sda3")});
    // A USB stick.
    machine.addDisk(QStringLiteral("sdb"), QStringLiteral("8:16"), true);
    machine.setDeviceType(QStringLiteral("sdb"), "0");
    machine.addPartition(QStringLiteral("sdb"), QStringLiteral("sdb1"), QStringLiteral("8:17"));
    // A card reader with a card formatted without partitions.
    machine.addDisk(QStringLiteral("sdc"), QStringLiteral("8:32"), true);
    // A second card reader, with no card in it.
    machine.addDisk(QStringLiteral("sdd"), QStringLiteral("8:48"), true);
    machine.setSize(QStringLiteral("sdd"), 0);
    // A USB hard disk: the kernel reports it as fixed.
    machine.addDisk(QStringLiteral("sde"), QStringLiteral("8:64"), false);
    machine.addPartition(QStringLiteral("sde"), QStringLiteral("sde1"), QStringLiteral("8:65"));
    // An encrypted USB stick, opened.
    machine.addDisk(QStringLiteral("sdg"), QStringLiteral("8:96"), true);
    machine.addPartition(QStringLiteral("sdg"), QStringLiteral("sdg1"), QStringLiteral("8:97"));
    machine.addMapped(QStringLiteral("dm-0"), QStringLiteral("254:0"), "luks-stick",
                      {QStringLiteral("sdg1")});
    // A USB stick a system was installed on.
    machine.addDisk(QStringLiteral("sdh"), QStringLiteral("8:112"), true);
    machine.addPartition(QStringLiteral("sdh"), QStringLiteral("sdh1"), QStringLiteral("8:113"));
    machine.addPartition(QStringLiteral("sdh"), QStringLiteral("sdh2"), QStringLiteral("8:114"));
    // A DVD drive: removable media, but no card.
    machine.addDisk(QStringLiteral("sr0"), QStringLiteral("11:0"), true);
    machine.setDeviceType(QStringLiteral("sr0"), "5");
    // Soldered eMMC.
    machine.addDisk(QStringLiteral("mmcblk0"), QStringLiteral("179:0"), false);
    machine.setDeviceType(QStringLiteral("mmcblk0"), "MMC");
    machine.addPartition(QStringLiteral("mmcblk0"), QStringLiteral("mmcblk0p1"), QStringLiteral("179:1"));
    machine.addPartition(QStringLiteral("mmcblk0"), QStringLiteral("mmcblk0p2"), QStringLiteral("179:2"));
    // An SD card in a slot; the kernel never flags MMC disks removable.
    machine.addDisk(QStringLiteral("mmcblk1"), QStringLiteral("179:32"), false);
    machine.setDeviceType(QStringLiteral("mmcblk1"), "SD");
    for (int i = 1; i <= 3; ++i)
        machine.addPartition(QStringLiteral("mmcblk1"), QStringLiteral("mmcblk1p%1").arg(i),
                             QStringLiteral("179:%1").arg(32 + i));
    machine.addMapped(QStringLiteral("dm-2"), QStringLiteral("254:2"), "cryptroot",
                      {QStringLiteral("mmcblk1p2")});
}

} // namespace

void TestDriveDetection::initTestCase()
{
#ifdef Q_OS_WIN
    QSKIP("These machines are Linux mount tables; Windows offers drive letters (test_windows_core)");
#endif
}

void TestDriveDetection::machines_data()
{
    QTest::addColumn<QStringList>("mounts");
    QTest::addColumn<QString>("expected");

    const QString root = mount(20, "8:1", "/", "ext4");
    const QString home = mount(21, "8:2", "/home", "ext4");
    const QString proc = mount(22, "0:22", "/proc", "proc", "proc");
    const QString tmp = mount(23, "0:45", "/tmp", "tmpfs", "tmpfs");
    const QString stick = mount(30, "8:17", "/media/anna/STICK", "vfat");
    const QString reader = mount(31, "8:32", "/media/anna/EOS_DIGITAL", "exfat");
    const QString sdCard = mount(32, "179:33", "/media/anna/SDKARTE", "vfat");
    const QString blanks = mount(33, "8:17", "/media/anna/MEIN\\040STICK", "vfat");

    QTest::addRow("fixed disks only") << QStringList{root, home, proc, tmp} << QString();
    QTest::addRow("a USB stick") << QStringList{root, proc, stick} << QStringLiteral("/media/anna/STICK/");
    QTest::addRow("a card reader without partitions")
        << QStringList{root, reader} << QStringLiteral("/media/anna/EOS_DIGITAL/");
    QTest::addRow("an SD card in a laptop's slot")
        << QStringList{root, sdCard} << QStringLiteral("/media/anna/SDKARTE/");
    QTest::addRow("first in order of mount point")
        << QStringList{root, stick, sdCard, reader} << QStringLiteral("/media/anna/EOS_DIGITAL/");
    QTest::addRow("a stick mounted at a path with a blank")
        << QStringList{root, blanks} << QStringLiteral("/media/anna/MEIN STICK/");
    QTest::addRow("nothing mounted at all") << QStringList{} << QString();

    // The system on an SD card: the card is no source, a stick beside it is.
    const QString piRoot = mount(40, "179:34", "/", "ext4");
    const QString piFirmware = mount(41, "179:33", "/boot/firmware", "vfat");
    const QString piData = mount(42, "179:35", "/media/pi/DATEN", "ext4");
    QTest::addRow("Raspberry Pi with a USB stick")
        << QStringList{piRoot, piFirmware, proc, stick} << QStringLiteral("/media/anna/STICK/");
    QTest::addRow("Raspberry Pi without a stick") << QStringList{piRoot, piFirmware, piData} << QString();
    QTest::addRow("Raspberry Pi with an encrypted system")
        << QStringList{mount(43, "254:2", "/", "ext4"), piData} << QString();

    const QString emmcRoot = mount(50, "179:2", "/", "ext4");
    const QString emmcEfi = mount(51, "179:1", "/boot/efi", "vfat");
    QTest::addRow("eMMC laptop with an SD card")
        << QStringList{emmcRoot, emmcEfi, sdCard} << QStringLiteral("/media/anna/SDKARTE/");
    QTest::addRow("eMMC laptop without a card") << QStringList{emmcRoot, emmcEfi} << QString();
    QTest::addRow("an eMMC partition mounted like a drive")
        << QStringList{root, mount(52, "179:2", "/media/anna/DATA", "ext4")} << QString();

    QTest::addRow("DVD only") << QStringList{root, mount(60, "11:0", "/media/anna/URLAUB", "iso9660")}
                              << QString();

    const QString crypted = mount(70, "254:0", "/media/anna/GEHEIM", "ext4", "/dev/mapper/luks-stick");
    QTest::addRow("encrypted stick") << QStringList{root, crypted} << QStringLiteral("/media/anna/GEHEIM/");
    QTest::addRow("encrypted partition of the fixed disk")
        << QStringList{root, mount(71, "254:1", "/media/anna/ARCHIV", "ext4")} << QString();
    QTest::addRow("encrypted home on a stick, with a stick beside it")
        << QStringList{mount(72, "254:0", "/home", "ext4"), stick} << QStringLiteral("/media/anna/STICK/");
    QTest::addRow("encrypted stick shown without its device number")
        << QStringList{root, mount(73, "0:51", "/media/anna/GEHEIM", "btrfs", "/dev/mapper/luks-stick")}
        << QStringLiteral("/media/anna/GEHEIM/");

    QTest::addRow("card reader without a card") << QStringList{root} << QString();
    QTest::addRow("card pulled while mounted")
        << QStringList{root, mount(80, "8:48", "/media/anna/EOS_DIGITAL", "exfat")} << QString();

    QTest::addRow("USB hard disk") << QStringList{root, mount(90, "8:65", "/media/anna/BACKUP", "ext4")}
                                   << QString();

    // btrfs and FUSE show no device number; the source names the device.
    QTest::addRow("system on a stick in btrfs")
        << QStringList{mount(100, "0:31", "/", "btrfs", "/dev/sdh1"), mount(101, "8:114", "/media/x", "vfat")}
        << QString();
    QTest::addRow("stick mounted through FUSE")
        << QStringList{root, mount(102, "0:52", "/media/anna/STICK", "fuse", "/dev/sdb1")}
        << QStringLiteral("/media/anna/STICK/");
    QTest::addRow("a folder of the stick bound elsewhere")
        << QStringList{root, mount(103, "8:17", "/media/a", "vfat", "/dev/sdb1", "/DCIM"), stick}
        << QStringLiteral("/media/anna/STICK/");
}

void TestDriveDetection::machines()
{
    QFETCH(QStringList, mounts);
    QFETCH(QString, expected);

    FakeMachine machine;
    buildMachine(machine);
    machine.setMounts(mounts);
    if (QTest::currentTestFailed())
        return;

    TGetUSBDrive drive(machine.paths());
    QCOMPARE(drive.FindUSBDrive(), expected);
}

void TestDriveDetection::everyCallLooksAgain()
{
    FakeMachine machine;
    machine.addDisk(QStringLiteral("sdb"), QStringLiteral("8:16"), true);
    machine.addPartition(QStringLiteral("sdb"), QStringLiteral("sdb1"), QStringLiteral("8:17"));
    machine.setMounts({mount(30, "8:17", "/media/a/STICK", "vfat")});
    TGetUSBDrive drive(machine.paths());
    QCOMPARE(drive.FindUSBDrive(), QStringLiteral("/media/a/STICK/"));
    machine.setMounts({});
    QCOMPARE(drive.FindUSBDrive(), QString());
}

void TestDriveDetection::everyDriveInOrder()
{
    FakeMachine machine;
    buildMachine(machine);
    // A second mount of the same stick, a fixed disk and a DVD among them.
    machine.setMounts({mount(20, "8:1", "/", "ext4"), mount(30, "8:17", "/media/anna/STICK", "vfat"),
                       mount(31, "8:32", "/media/anna/EOS_DIGITAL", "exfat"),
                       mount(32, "8:17", "/media/anna/STICK", "vfat"),
                       mount(33, "8:65", "/media/anna/BACKUP", "ext4"),
                       mount(34, "11:0", "/media/anna/URLAUB", "iso9660"),
                       mount(35, "179:33", "/media/anna/SDKARTE", "vfat")});
    TGetUSBDrive drive(machine.paths());
    const QStringList expected{QStringLiteral("/media/anna/EOS_DIGITAL/"),
                               QStringLiteral("/media/anna/SDKARTE/"), QStringLiteral("/media/anna/STICK/")};
    QCOMPARE(drive.FindUSBDrives(), expected);
    QCOMPARE(drive.FindUSBDrive(), expected.first());
}

void TestDriveDetection::missingMountTable()
{
    TGetUSBDrive drive({QStringLiteral("/nonexistent/mountinfo"), QStringLiteral("/nonexistent/sys")});
    QCOMPARE(drive.FindUSBDrive(), QString());
}

QTEST_GUILESS_MAIN(TestDriveDetection)
#include "test_drive_detection.moc"
