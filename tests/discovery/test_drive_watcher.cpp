#include "common/FakeMachine.h"
#include "common/LoopDrive.h"
#include "common/TestDir.h"
#include "discovery/DriveWatcher.h"

#include <QSignalSpy>
#include <QTest>

// Cards put in and taken out while the watcher runs: real mounts of a loop
// device in the test's own mount namespace, seen through the real mount
// table, with a fake sysfs that says what kind of disk the loop device is.
class TestDriveWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mountAndUnmount_data();
    void mountAndUnmount();
    void driveThereAtStartIsNotAnnounced();
};

namespace {

// The watcher answers the kernel's notice a moment later; the wait is only a
// bound for a busy test machine, not a measure of how quickly it answers.
constexpr int NoticeMs = 15000;

DriveDetectionPaths realMountTable(const FakeMachine& machine)
{
    return {QStringLiteral("/proc/self/mountinfo"), machine.sysfs()};
}

} // namespace

void TestDriveWatcher::initTestCase()
{
#ifdef Q_OS_WIN
    QSKIP("Linux mount tables; the Windows notices are tested by test_windows_core");
#endif
}

void TestDriveWatcher::mountAndUnmount_data()
{
    QTest::addColumn<bool>("removable");
    QTest::addColumn<QByteArray>("deviceType");
    QTest::addColumn<bool>("announced");

    QTest::addRow("card reader") << true << QByteArray("0") << true;
    QTest::addRow("SD card in a slot") << false << QByteArray("SD") << true;
    QTest::addRow("fixed disk") << false << QByteArray("0") << false;
    QTest::addRow("DVD drive") << true << QByteArray("5") << false;
}

void TestDriveWatcher::mountAndUnmount()
{
    QFETCH(bool, removable);
    QFETCH(QByteArray, deviceType);
    QFETCH(bool, announced);

    LoopDrive card;
    REQUIRE_LOOP_DRIVE(card);
    FakeMachine machine;
    machine.addDisk(card.name(), card.majorMinor(), removable);
    machine.setDeviceType(card.name(), deviceType);
    TestDir media;

    DriveWatcher watcher(realMountTable(machine));
    QSignalSpy arrived(&watcher, &DriveWatcher::driveArrived);
    QSignalSpy removed(&watcher, &DriveWatcher::driveRemoved);
    const QString point = media.file(QStringLiteral("KARTE"));
    QVERIFY(card.mount(point));
    if (announced) {
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, NoticeMs);
        QCOMPARE(arrived.first().first().toString(), point + u'/');
        QCOMPARE(watcher.drives(), QStringList{point + u'/'});
    } else {
        QTest::qWait(3 * DriveWatcher::SettleMs);
        QCOMPARE(arrived.count(), 0);
    }

    QVERIFY(card.unmount());
    if (announced) {
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, NoticeMs);
        QCOMPARE(removed.first().first().toString(), point + u'/');
    } else {
        QTest::qWait(3 * DriveWatcher::SettleMs);
        QCOMPARE(removed.count(), 0);
    }
    QCOMPARE(arrived.count(), announced ? 1 : 0);
    QVERIFY(watcher.drives().isEmpty());
}

void TestDriveWatcher::driveThereAtStartIsNotAnnounced()
{
    LoopDrive card;
    REQUIRE_LOOP_DRIVE(card);
    FakeMachine machine;
    machine.addDisk(card.name(), card.majorMinor(), true);
    TestDir media;
    const QString point = media.file(QStringLiteral("KARTE"));
    QVERIFY(card.mount(point));

    DriveWatcher watcher(realMountTable(machine));
    QSignalSpy arrived(&watcher, &DriveWatcher::driveArrived);
    QSignalSpy removed(&watcher, &DriveWatcher::driveRemoved);
    QCOMPARE(watcher.drives(), QStringList{point + u'/'});
    // Something else mounted meanwhile changes nothing for the card.
    TestDir other;
    QVERIFY(::mount("none", QFile::encodeName(other.path()).constData(), "tmpfs", 0, nullptr) == 0);
    QTest::qWait(3 * DriveWatcher::SettleMs);
    QCOMPARE(arrived.count(), 0);
    QVERIFY(::umount2(QFile::encodeName(other.path()).constData(), 0) == 0);

    QVERIFY(card.unmount());
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, NoticeMs);
    QCOMPARE(arrived.count(), 0);
}

QTEST_GUILESS_MAIN(TestDriveWatcher)
#include "test_drive_watcher.moc"
