/*
 * Opens the window on card drives that are partly made up and checks what it does by itself when a
 * card arrives, leaves or has been copied. One test mounts a loop drive and watches the real mount
 * table; the others feed the watcher tables written by FakeMachine. Ejecting goes to a
 * UDisksStandIn on a private bus, whose address is put into the environment before a window opens.
 * Each test sets the drive paths and settings before open() and then compares source field, list,
 * light and messages. Clock, file operation and report hook are shared by the whole process, so a
 * scope guard resets them.
 */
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
#include "transfer/TransferEngine.h"

#include <QGroupBox>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>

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
    void cardWhileBusy_data();
    void cardWhileBusy();

private:
    // Null where initTestCase skipped, and without an address if the bus did not start;
    // ejectAfterTransfer tests for both. It is kept in the test object because the environment
    // names its address for the whole run.
    std::unique_ptr<PrivateBus> m_bus;
};

namespace {

// The watcher answers the kernel's notice a moment later; the wait is only a
// bound for a busy test machine, not a measure of how quickly it answers.
constexpr int NoticeMs = 15000;

// options is appended inside [General] and must consist of complete lines ending in a newline. An
// empty one leaves the key out, so the window's default applies.
QByteArray settings(const QString& source, const QString& target, const QByteArray& options)
{
    return "[General]\nQuelle=" + source.toUtf8() + "\nZiel=" + target.toUtf8() +
           "\nZuKopierendeDateiendungen=JPG\nZielordnerFormat=yyyy\n" + options;
}

// Names of the files directly in the folder, sorted; subfolders are not listed. A folder that does
// not exist gives an empty list as well.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// Answers the window's message boxes as they open, noting each one's name and text.
class MessageBoxCloser
{
public:
    // A message box may run an event loop of its own, and the test's next line then waits until it
    // closes. The timer still fires inside that loop, so the box can be answered from here.
    MessageBoxCloser()
    {
        m_timer.setInterval(20);
        // The lambda uses this without a context object. That holds because the timer is a member
        // declared after seen: it is destroyed first, and no call can come once the list is gone.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                // An answered box may remain a top-level widget for a while. Passing over hidden
                // ones keeps it from being noted twice.
                if (!box || !box->isVisible())
                    continue;
                // Noted before the click, because answering may destroy the box. The form "name:
                // text" is the one used in the message column of the test data.
                seen.append(box->objectName() + QStringLiteral(": ") + box->text());
                // button() returns null if the box has no OK button; such a box is rejected so
                // that the test does not hang on it.
                box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
            }
        });
        m_timer.start();
    }
    QStringList seen;

private:
    QTimer m_timer;
};

} // namespace

void TestCardAutomation::initTestCase()
{
#ifdef Q_OS_WIN
    // A skip in initTestCase skips all tests of the class.
    QSKIP("Linux mounts and UDisks2");
#endif
    // The window asks UDisks2 on the system bus; here that is a bus of the test's own.
    m_bus = std::make_unique<PrivateBus>();
    // Has to be set before the first connection to the system bus, as the address is read when
    // connecting. If the private bus has none, the variable stays as it was, and
    // ejectAfterTransfer skips itself.
    if (!m_bus->address().isEmpty())
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus->address().toUtf8());
}

void TestCardAutomation::cardPutIn_data()
{
    // The card becomes the source if the option is on and the disk counts as removable; the second
    // and third rows each take away one of the two conditions.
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
    // Unmounted again so that the mount further down is an arrival seen by the running window, not
    // a card that was there from the start.
    QVERIFY(card.unmount());
    FakeMachine machine;
    // Describes the loop drive under its real name and device number in the made-up sysfs. This is
    // how the same drive can pass for a card reader in one row and a fixed disk in another.
    machine.addDisk(card.name(), card.majorMinor(), removable);
    TestDir before;
    TestDir archive;

    WindowHarness h;
    // The mount table is the real one, so mounting brings a genuine notice from the kernel; just
    // the description of the disk is made up.
    h.drivePaths = {QStringLiteral("/proc/self/mountinfo"), machine.sysfs()};
    h.writeConfig(
        settings(before.path(), archive.path(),
                 option ? "KarteBeimEinsteckenUebernehmen=1\n" : "KarteBeimEinsteckenUebernehmen=0\n"));
    h.open();
    QCOMPARE(h.check("chkKarteBeimEinsteckenUebernehmen")->isChecked(), option);
    QCOMPARE(h.edit("edtQuelle")->text(), before.path());

    QVERIFY(card.mount(point));
    if (taken) {
        // The source becomes the card's root with a slash at the end, which the mount point in
        // point does not have.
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
        // That nothing happens cannot be waited for, so the test allows four times the watcher's
        // settling time and then looks.
        QTest::qWait(4 * DriveWatcher::SettleMs);
        QCOMPARE(h.edit("edtQuelle")->text(), before.path());
        QCOMPARE(h.window->fileListModel()->count(), 0);
    }

    // Taken out while it is the source: the light turns red. The desktop
    // removes the folder it mounted the card at.
    QVERIFY(card.unmount());
    // Must follow the unmount, as a mount point in use cannot be removed. Without this step an
    // empty folder would remain and the source would still exist, so the hint SourceMissing could
    // not come.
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
    QTest::addColumn<QString>("message"); // the message box's name and text

    // The order matters: the objects are looked up first, the partition is unmounted next, and the
    // drive it belongs to is ejected last.
    const QStringList ejected{QStringLiteral("ObjectManager.GetManagedObjects"),
                              QStringLiteral("Filesystem.Unmount block_devices/sdb1"),
                              QStringLiteral("Drive.Eject drives/Reader")};
    QTest::addRow("every file went through: unmounted and ejected")
        << true << QStringList{} << false << ejected << QString();
    // The list of calls ends with Unmount: after a refusal the drive must not be asked to eject.
    QTest::addRow("UDisks2 refuses: told in a message")
        << true
        << QStringList{QStringLiteral("--refuse"),
                       QStringLiteral("Unmount=org.freedesktop.UDisks2.Error.DeviceBusy")}
        << false
        << QStringList{QStringLiteral("ObjectManager.GetManagedObjects"),
                       QStringLiteral("Filesystem.Unmount block_devices/sdb1")}
        << QStringLiteral(
               "msgKarteNichtAusgeworfen: Karte konnte nicht ausgeworfen werden: das Laufwerk wird "
               "noch benutzt. Bitte vor dem Herausziehen im Dateimanager auswerfen.");
    // Empty calls means that not even the lookup of the objects takes place.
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
    QFETCH(QString, message);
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

    // With the format yyyy this date puts the copies into the folder "2011", which is looked at
    // below.
    Clock::setSource([] { return QDateTime(QDate(2011, 1, 22), QTime(14, 5, 9)); });
    ShellFileOperation operation;
    FileOperation::setCurrent(&operation);
    QStringList reports;
    ShellFileOperation::setReportHook([&](const QString& text, const QString&) { reports.append(text); });
    // Declared after operation and reports and before the window. On leaving, the window goes
    // first, then this guard clears the pointer and the hook, and then the objects they refer to
    // are destroyed.
    const auto restore = qScopeGuard([] {
        Clock::setSource({});
        FileOperation::setCurrent(nullptr);
        ShellFileOperation::setReportHook({});
    });

    WindowHarness h;
    h.drivePaths = machine.paths();
    // The source is a folder below the mount point, so the card has to be found from a path inside
    // it. With the option off the key is left out altogether, which also tests that off is the
    // default.
    h.writeConfig(settings(card.path() + QStringLiteral("/DCIM"), archive.path(),
                           option ? "KarteDanachAuswerfen=1\n" : QByteArray()));
    h.open();
    QCOMPARE(h.check("chkKarteDanachAuswerfen")->isChecked(), option);
    QTest::mouseClick(h.widget("imgDateilisteAktualisieren"), Qt::LeftButton);
    QCOMPARE(h.window->fileListModel()->count(), 2);
    // Removed after the refresh, so the file is still listed and checked. Its copy fails while the
    // other goes through: one report and one file in the archive.
    if (fileFails)
        QVERIFY(QFile::remove(card.file(QStringLiteral("DCIM/100CANON/IMG_0002.JPG"))));
    // Has to exist before START is clicked, since a box could open before mouseClick returns.
    MessageBoxCloser closer;
    QTest::mouseClick(h.widget("btnStart"), Qt::LeftButton);
    // Read without waiting: the click must not return until the transfer is over. The calls to
    // UDisks2 may come later and are waited for below.
    QCOMPARE(reports.size(), fileFails ? 1 : 0);
    QCOMPARE(entries(archive.file(QStringLiteral("2011"))),
             fileFails ? QStringList{"IMG_0001.JPG"} : (QStringList{"IMG_0001.JPG", "IMG_0002.JPG"}));

    if (calls.isEmpty()) {
        QTest::qWait(500);
        QCOMPARE(udisks.calls(), QStringList());
    } else {
        // Compares the whole list, so an additional call or another order fails too.
        QTRY_COMPARE(udisks.calls(), calls);
    }
    if (!message.isEmpty()) {
        QTRY_COMPARE(closer.seen, QStringList{message});
        // Nothing else changes: the source stays, the light stays red.
        QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
        QCOMPARE(h.edit("edtQuelle")->text(), card.path() + QStringLiteral("/DCIM"));
    } else {
        QTest::qWait(200);
        QCOMPARE(closer.seen, QStringList{});
    }
    // Not an error of the program's.
    QCOMPARE(h.errors, QStringList());
}

void TestCardAutomation::cardWhileBusy_data()
{
    QTest::addColumn<QString>("when"); // "transfer": while files are copied; "message": its closing message
    QTest::addColumn<QStringList>("events"); // in order: "+A"/"-A" card A put in/taken out, "-source"
    QTest::addColumn<QString>("source");     // afterwards: "A", "B" or "before"
    QTest::addColumn<bool>("sourceRed");     // the source field red: its folder is gone

    QTest::addRow("put in during the transfer") << "transfer" << QStringList{"+A"} << "A" << false;
    QTest::addRow("put in during the closing message") << "message" << QStringList{"+A"} << "A" << false;
    // A's arrival and removal cancel each other out: at the end A is not there, and the source
    // stays as it was.
    QTest::addRow("put in and taken out again: the removal counts")
        << "transfer" << QStringList{"+A", "-A"} << "before" << false;
    QTest::addRow("taken out and put back: the arrival counts")
        << "message" << QStringList{"+A", "-A", "+A"} << "A" << false;
    // B arrives first and stays in, but A's second arrival is the last event, so A wins.
    QTest::addRow("two cards: the later one is the source")
        << "transfer" << QStringList{"+B", "+A", "-A", "+A"} << "A" << false;
    // The path stays in the field although its folder is gone; the red colour is what tells the
    // user.
    QTest::addRow("source card taken out during the closing message")
        << "message" << QStringList{"-source"} << "before" << true;
}

// A card put in or taken out while the window is busy is applied once it is
// free, as if it had come then.
void TestCardAutomation::cardWhileBusy()
{
    QFETCH(QString, when);
    QFETCH(QStringList, events);
    QFETCH(QString, source);
    QFETCH(bool, sourceRed);

    // The source is a card too; two more cards can be put in.
    TestDir before;
    QVERIFY(before.createFile(QStringLiteral("DCIM/IMG_0001.JPG"), "1"));
    QVERIFY(before.createFile(QStringLiteral("DCIM/IMG_0002.JPG"), "2"));
    TestDir cardA;
    // Card A holds three files, B one and the source two, so the number of entries later shows
    // which card was listed.
    QVERIFY(cardA.createFile(QStringLiteral("DCIM/IMG_0100.JPG"), "a"));
    QVERIFY(cardA.createFile(QStringLiteral("DCIM/IMG_0101.JPG"), "a"));
    QVERIFY(cardA.createFile(QStringLiteral("DCIM/IMG_0102.JPG"), "a"));
    TestDir cardB;
    QVERIFY(cardB.createFile(QStringLiteral("DCIM/IMG_0200.JPG"), "b"));
    FakeMachine machine;
    machine.addDisk(QStringLiteral("sdb"), QStringLiteral("8:16"), true);
    machine.addPartition(QStringLiteral("sdb"), QStringLiteral("sdb1"), QStringLiteral("8:17"));
    machine.addDisk(QStringLiteral("sdc"), QStringLiteral("8:32"), true);
    machine.addPartition(QStringLiteral("sdc"), QStringLiteral("sdc1"), QStringLiteral("8:33"));
    machine.addDisk(QStringLiteral("sdd"), QStringLiteral("8:48"), true);
    machine.addPartition(QStringLiteral("sdd"), QStringLiteral("sdd1"), QStringLiteral("8:49"));
    const QString sourceMount =
        FakeMachine::mount(30, QStringLiteral("8:17"), before.path(), QStringLiteral("vfat"));
    const QString mountA =
        FakeMachine::mount(31, QStringLiteral("8:33"), cardA.path(), QStringLiteral("vfat"));
    const QString mountB =
        FakeMachine::mount(32, QStringLiteral("8:49"), cardB.path(), QStringLiteral("vfat"));
    // At the start the source alone is mounted, which makes A and B arrivals when their lines are
    // added.
    machine.setMounts({sourceMount});
    TestDir archive;

    Clock::setSource([] { return QDateTime(QDate(2011, 1, 22), QTime(14, 5, 9)); });
    ShellFileOperation operation;
    FileOperation::setCurrent(&operation);
    const auto restore = qScopeGuard([] {
        Clock::setSource({});
        FileOperation::setCurrent(nullptr);
        ShellFileOperation::setReportHook({});
    });

    WindowHarness h;
    h.drivePaths = machine.paths();
    h.writeConfig(settings(before.path(), archive.path(), "KarteBeimEinsteckenUebernehmen=1\n"));
    h.open();
    // A made-up table brings no notice from the kernel, so the test needs the watcher itself to
    // call rescan() after each change.
    auto* watcher = h.window->findChild<DriveWatcher*>();
    QVERIFY(watcher);
    QTest::mouseClick(h.widget("imgDateilisteAktualisieren"), Qt::LeftButton);
    QCOMPARE(h.window->fileListModel()->count(), 2);

    // Each event a new mount table the watcher looks at, as after the kernel's notice.
    const auto putInAndTakeOut = [&] {
        QStringList mounts{sourceMount};
        for (const QString& event : events) {
            const QString card = event.mid(1);
            const QString line = card == u'A' ? mountA : card == u'B' ? mountB : sourceMount;
            // Removed first in either case, then appended for "+", so a line is not doubled and a
            // card put in again moves to the end. For "+B", "+A", "-A", "+A" the table ends as
            // source, B, A.
            mounts.removeAll(line);
            if (event.startsWith(u'+'))
                mounts.append(line);
            else if (card == QLatin1String("source"))
                QVERIFY(QDir(before.path()).removeRecursively());
            machine.setMounts(mounts);
            // Called after each event so that the watcher sees the steps between. One rescan at
            // the end would find no difference at all for "+A", "-A".
            watcher->rescan();
        }
    };
    std::atomic<bool> happened{false};
    QStringList reports;
    if (when == QLatin1String("transfer")) {
        operation.setProgressObserver([&](const TransferProgress&) {
            // Progress is reported repeatedly; exchange() lets the first report through and turns
            // the later ones away.
            if (happened.exchange(true))
                return;
            // Holds the copying until the events have run in the watcher's thread, so they surely
            // fall within the transfer. The observer has to be called from another thread: a
            // blocking call to its own would wait for itself.
            QMetaObject::invokeMethod(watcher, putInAndTakeOut, Qt::BlockingQueuedConnection);
        });
    } else {
        // A file gone since the refresh: the transfer ends with a message.
        QVERIFY(QFile::remove(before.file(QStringLiteral("DCIM/IMG_0002.JPG"))));
        // The events run inside the report, before it returns to the transfer, so the window is
        // still busy when they arrive.
        ShellFileOperation::setReportHook([&](const QString& text, const QString&) {
            reports.append(text);
            putInAndTakeOut();
            happened = true;
        });
    }
    QTest::mouseClick(h.widget("btnStart"), Qt::LeftButton);
    // Without this a row expecting "before" could pass although no event had taken place.
    QVERIFY(happened.load());
    QCOMPARE(reports.size(), when == QLatin1String("message") ? 1 : 0);

    // A card taken over is written with a slash at the end; the old source keeps the text from the
    // settings.
    const QString expected = source == u'A'   ? cardA.path() + u'/'
                             : source == u'B' ? cardB.path() + u'/'
                                              : before.path();
    QTRY_COMPARE(h.edit("edtQuelle")->text(), expected);
    // Give a change that should not come time to show.
    QTest::qWait(100);
    // For the rows expecting "before" the wait above ends at once, as the text is already right.
    // This second look, after the pause, is the one that would notice a late change.
    QCOMPARE(h.edit("edtQuelle")->text(), expected);
    if (source == u'A') {
        // Refreshed as by the user: listed and checked, START left to the user.
        QCOMPARE(h.window->lastRefreshedSource(), expected);
        QCOMPARE(h.window->fileListModel()->count(), 3);
        QCOMPARE(h.window->fileListModel()->checkedCount(), 3);
        QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGRUEN"));
    } else {
        // The old source was the last one refreshed, so the list was not read again after the
        // transfer.
        QCOMPARE(h.window->lastRefreshedSource(), before.path());
        QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
    }
    QCOMPARE(WindowHarness::textColour(h.edit("edtQuelle")), sourceRed ? Red : Navy);
    // One of the two files was removed for "message". For "transfer" both must arrive, whatever
    // was put in or taken out meanwhile.
    QCOMPARE(entries(archive.file(QStringLiteral("2011"))).size(), when == QLatin1String("message") ? 1 : 2);
    QCOMPARE(h.errors, QStringList());
}

QTEST_MAIN(TestCardAutomation)
#include "test_card_automation.moc"
