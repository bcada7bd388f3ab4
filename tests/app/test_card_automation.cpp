#include "app/ShellFileOperation.h"
#include "common/FakeMachine.h"
#include "common/LoopDrive.h"
#include "common/TestDir.h"
#include "common/UDisksStandIn.h"
#include "common/WindowHarness.h"
#include "core/Readiness.h"
#include "discovery/DriveWatcher.h"
#include "discovery/FileListModel.h"
#include "platform/Clock.h"

#include <QGroupBox>
#include <QScopeGuard>

// The window with the card options of the page "Erweitert": a card put in
// while it runs becomes the source; after a transfer in which every file went
// through, the card is ejected.
class TestCardAutomation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cardPutIn_data();
    void cardPutIn();
    void ejectAfterTransfer_data();
    void ejectAfterTransfer();

private:
    std::unique_ptr<PrivateBus> m_bus;
};

namespace {

// The watcher answers the kernel's notice a moment later; the wait is only a
// bound for a busy test machine, not a measure of how quickly it answers.
constexpr int NoticeMs = 15000;

QByteArray settings(const QString& source, const QString& target, const QByteArray& options)
{
    return "[General]\nQuelle=" + source.toUtf8() + "\nZiel=" + target.toUtf8() +
           "\nZuKopierendeDateiendungen=JPG\nZielordnerFormat=yyyy\n" + options;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

void TestCardAutomation::initTestCase()
{
#ifdef Q_OS_WIN
    QSKIP("Linux mounts and UDisks2");
#endif
    // The window asks UDisks2 on the system bus; here that is a bus of the test's own.
    m_bus = std::make_unique<PrivateBus>();
    if (!m_bus->address().isEmpty())
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus->address().toUtf8());
}

void TestCardAutomation::cardPutIn_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("removable");
    QTest::addColumn<bool>("taken");

    QTest::addRow("card reader") << true << true << true;
    QTest::addRow("fixed disk: ignored") << true << false << false;
    QTest::addRow("option off: as before") << false << true << false;
}

void TestCardAutomation::cardPutIn()
{
    QFETCH(bool, option);
    QFETCH(bool, removable);
    QFETCH(bool, taken);

    LoopDrive card;
    REQUIRE_LOOP_DRIVE(card);
    TestDir media;
    const QString point = media.file(QStringLiteral("EOS_DIGITAL"));
    // The photos go on the card before the window runs.
    QVERIFY(card.mount(point));
    QVERIFY(media.createFile(QStringLiteral("EOS_DIGITAL/DCIM/100CANON/IMG_0001.JPG"), "1"));
    QVERIFY(media.createFile(QStringLiteral("EOS_DIGITAL/DCIM/100CANON/IMG_0002.JPG"), "2"));
    QVERIFY(card.unmount());
    FakeMachine machine;
    machine.addDisk(card.name(), card.majorMinor(), removable);
    TestDir before;
    TestDir archive;

    WindowHarness h;
    h.drivePaths = {QStringLiteral("/proc/self/mountinfo"), machine.sysfs()};
    h.writeConfig(
        settings(before.path(), archive.path(),
                 option ? "KarteBeimEinsteckenUebernehmen=1\n" : "KarteBeimEinsteckenUebernehmen=0\n"));
    h.open();
    QCOMPARE(h.check("chkKarteBeimEinsteckenUebernehmen")->isChecked(), option);
    QCOMPARE(h.edit("edtQuelle")->text(), before.path());

    QVERIFY(card.mount(point));
    if (taken) {
        QTRY_COMPARE_WITH_TIMEOUT(h.edit("edtQuelle")->text(), point + u'/', NoticeMs);
        // Refreshed as by the user: listed, checked, ready; START is left to the user.
        QCOMPARE(h.window->fileListModel()->count(), 2);
        QCOMPARE(h.window->fileListModel()->checkedCount(), 2);
        QCOMPARE(h.window->lastRefreshedSource(), point + u'/');
        QCOMPARE(h.child<QGroupBox>("grpbVorhandeneDateien")->title(),
                 QStringLiteral("vorhandene Dateien (2):"));
        QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGRUEN"));
        QCOMPARE(entries(archive.path()), QStringList());
    } else {
        QTest::qWait(4 * DriveWatcher::SettleMs);
        QCOMPARE(h.edit("edtQuelle")->text(), before.path());
        QCOMPARE(h.window->fileListModel()->count(), 0);
    }

    // Taken out while it is the source: the light turns red. The desktop
    // removes the folder it mounted the card at.
    QVERIFY(card.unmount());
    QVERIFY(QDir().rmdir(point));
    if (taken) {
        QTRY_COMPARE_WITH_TIMEOUT(h.visibleLight(), QStringLiteral("imgAmpelROT"), NoticeMs);
        QCOMPARE(h.widget("imgAmpelROT")->toolTip(), ReadinessHints::SourceMissing);
        QCOMPARE(WindowHarness::textColour(h.edit("edtQuelle")), Red);
    }
    QCOMPARE(h.errors, QStringList());
}

void TestCardAutomation::ejectAfterTransfer_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<QStringList>("refusal");
    QTest::addColumn<bool>("fileFails");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("hint");

    const QStringList ejected{QStringLiteral("ObjectManager.GetManagedObjects"),
                              QStringLiteral("Filesystem.Unmount block_devices/sdb1"),
                              QStringLiteral("Drive.Eject drives/Reader")};
    QTest::addRow("every file went through: unmounted and ejected")
        << true << QStringList{} << false << ejected << QString();
    QTest::addRow("UDisks2 refuses: told on the light")
        << true
        << QStringList{QStringLiteral("--refuse"),
                       QStringLiteral("Unmount=org.freedesktop.UDisks2.Error.DeviceBusy")}
        << false
        << QStringList{QStringLiteral("ObjectManager.GetManagedObjects"),
                       QStringLiteral("Filesystem.Unmount block_devices/sdb1")}
        << QStringLiteral("Karte konnte nicht ausgeworfen werden: das Laufwerk wird noch benutzt");
    QTest::addRow("a file failed: nothing ejected")
        << true << QStringList{} << true << QStringList{} << QString();
    QTest::addRow("option off: nothing ejected")
        << false << QStringList{} << false << QStringList{} << QString();
}

void TestCardAutomation::ejectAfterTransfer()
{
    QFETCH(bool, option);
    QFETCH(QStringList, refusal);
    QFETCH(bool, fileFails);
    QFETCH(QStringList, calls);
    QFETCH(QString, hint);
    if (!m_bus || m_bus->address().isEmpty())
        QSKIP(qPrintable(m_bus ? m_bus->error() : QStringLiteral("no bus")));

    // A card reader's card, mounted where the mount table says.
    TestDir card;
    QVERIFY(card.createFile(QStringLiteral("DCIM/100CANON/IMG_0001.JPG"), "1"));
    QVERIFY(card.createFile(QStringLiteral("DCIM/100CANON/IMG_0002.JPG"), "2"));
    FakeMachine machine;
    machine.addDisk(QStringLiteral("sdb"), QStringLiteral("8:16"), true);
    machine.addPartition(QStringLiteral("sdb"), QStringLiteral("sdb1"), QStringLiteral("8:17"));
    machine.setMounts({FakeMachine::mount(30, QStringLiteral("8:17"), card.path(), QStringLiteral("vfat"))});
    const UDisksStandIn udisks(m_bus->address(), card.path(), refusal);
    QVERIFY(udisks.running());
    TestDir archive;

    Clock::setSource([] { return QDateTime(QDate(2011, 1, 22), QTime(14, 5, 9)); });
    ShellFileOperation operation;
    FileOperation::setCurrent(&operation);
    QStringList reports;
    ShellFileOperation::setReportHook([&](const QString& text, const QString&) { reports.append(text); });
    const auto restore = qScopeGuard([] {
        Clock::setSource({});
        FileOperation::setCurrent(nullptr);
        ShellFileOperation::setReportHook({});
    });

    WindowHarness h;
    h.drivePaths = machine.paths();
    h.writeConfig(settings(card.path() + QStringLiteral("/DCIM"), archive.path(),
                           option ? "KarteDanachAuswerfen=1\n" : QByteArray()));
    h.open();
    QCOMPARE(h.check("chkKarteDanachAuswerfen")->isChecked(), option);
    QTest::mouseClick(h.widget("imgDateilisteAktualisieren"), Qt::LeftButton);
    QCOMPARE(h.window->fileListModel()->count(), 2);
    if (fileFails)
        QVERIFY(QFile::remove(card.file(QStringLiteral("DCIM/100CANON/IMG_0002.JPG"))));
    QTest::mouseClick(h.widget("btnStart"), Qt::LeftButton);
    QCOMPARE(reports.size(), fileFails ? 1 : 0);
    QCOMPARE(entries(archive.file(QStringLiteral("2011"))),
             fileFails ? QStringList{"IMG_0001.JPG"} : (QStringList{"IMG_0001.JPG", "IMG_0002.JPG"}));

    if (calls.isEmpty()) {
        QTest::qWait(500);
        QCOMPARE(udisks.calls(), QStringList());
    } else {
        QTRY_COMPARE(udisks.calls(), calls);
    }
    if (!hint.isEmpty()) {
        QTRY_COMPARE(h.widget("imgAmpelROT")->toolTip(), hint);
        // Nothing else changes: the source stays, the light stays red.
        QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
        QCOMPARE(h.edit("edtQuelle")->text(), card.path() + QStringLiteral("/DCIM"));
    }
    // Never a message box for the card.
    QCOMPARE(h.errors, QStringList());
}

QTEST_MAIN(TestCardAutomation)
#include "test_card_automation.moc"
