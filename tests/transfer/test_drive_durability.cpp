// Which drives keep what fsync is told to keep, as /proc/self/mountinfo shows them.
#include "transfer/DriveDurability.h"

#include <QTest>

class TestDriveDurability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savesOnlyWhenUnmounted_data();
    void savesOnlyWhenUnmounted();
};

// Each row pairs one mountinfo line with the expected answer. The driver names expected to give
// true stand after the separator as fuse.fusefat, fuse.fuse-zip and fuse.archivemount.
void TestDriveDurability::savesOnlyWhenUnmounted_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("onlyWhenUnmounted");

    QTest::addRow("fusefat") << QByteArray(
                                    "67 47 0:41 / /media/archiv rw,nosuid,nodev,relatime - fuse.fusefat "
                                    "fusefat rw,user_id=0,group_id=0")
                             << true;
    QTest::addRow("fuse-zip") << QByteArray("70 47 0:41 / /mnt/zip rw - fuse.fuse-zip fuse-zip rw") << true;
    QTest::addRow("archivemount") << QByteArray(
                                         "70 47 0:41 / /mnt/tar rw - fuse.archivemount archivemount rw")
                                  << true;
    // The number of optional fields varies, here two, so the type has no fixed column and has to
    // be looked for behind the lone dash.
    QTest::addRow("optional fields before the separator")
        << QByteArray("67 47 0:41 / /media/archiv rw shared:7 master:2 - fuse.fusefat fusefat rw") << true;
    // A bare fuseblk names no driver, and the expected answer is then false.
    QTest::addRow("exfat-fuse") << QByteArray("68 47 0:41 / /media/archiv rw - fuseblk /dev/loop0 rw")
                                << false;
    QTest::addRow("ntfs-3g") << QByteArray("68 47 0:41 / /mnt rw - fuseblk.ntfs-3g /dev/sdb1 rw") << false;
    QTest::addRow("sshfs") << QByteArray("68 47 0:41 / /mnt rw - fuse.sshfs host:/ rw") << false;
    QTest::addRow("vfat in the kernel") << QByteArray("68 47 0:41 / /mnt rw - vfat /dev/sdb1 rw") << false;
    // A mount point that merely looks like a driver's name.
    QTest::addRow("name in the path")
        << QByteArray("68 47 0:41 / /mnt/fuse.fusefat rw - ext4 /dev/sda1 rw") << false;
    // The test asks for device 0:41, so this 0:42 line must not match, although its type alone
    // would give true.
    QTest::addRow("another device") << QByteArray("67 47 0:42 / /media/archiv rw - fuse.fusefat fusefat rw")
                                    << false;
}

void TestDriveDurability::savesOnlyWhenUnmounted()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, onlyWhenUnmounted);
    // The root line comes first with device 8:1, so the lookup has to pass over a line that does
    // not match. In the row with another device nothing matches, and the answer must still be
    // false.
    const QByteArray mountInfo = "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n" + line + "\n";
    QCOMPARE(DriveDurability::savesOnlyWhenUnmounted(DriveDurability::mountType(mountInfo, 0, 41)),
             onlyWhenUnmounted);
}

QTEST_GUILESS_MAIN(TestDriveDurability)
#include "test_drive_durability.moc"
