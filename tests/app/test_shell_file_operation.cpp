/*
 * Runs real copies between temporary folders and checks the progress window, cancelling, stall
 * texts, the end message and the time left. run() returns when the transfer has ended but keeps an
 * event loop going, so a test queues a timer first and acts from inside that loop. The progress
 * observer is called on the worker's thread and can hold the worker by sleeping until the test
 * sets an atomic flag. Where a failed check inside the timer could return early, a scope guard
 * sets that flag. Reports catches the messages that would otherwise reach the user.
 */
#include "app/ErrorReport.h"
#include "app/ShellFileOperation.h"
#include "app/TransferProgressDialog.h"
#include "history/ChecksumList.h"
#include "tests/transfer/TransferFixture.h"
#include "transfer/FileSystemCalls.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>
#include <thread>

using namespace TransferFixture;

namespace {

// Collects the end messages. The hook captures this object, so the destructor takes it out before
// the lists go. texts and details grow together: entry n of one belongs to entry n of the other.
struct Reports
{
    Reports()
    {
        ShellFileOperation::setReportHook([this](const QString& text, const QString& details) {
            texts.append(text);
            this->details.append(details);
        });
    }
    ~Reports() { ShellFileOperation::setReportHook({}); }
    QStringList texts;
    QStringList details;
};

// Finds the window by type among the visible top-level widgets; one that exists but is hidden
// counts as absent. Tests poll for a result during the transfer and expect nullptr after it.
TransferProgressDialog* progressWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<TransferProgressDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Sets the fields a plain copy needs and leaves the others, such as listeners, at their defaults;
// a test that needs more adds it to the result.
FileOperationRequest request(FileOperationRequest::Operation operation, const QStringList& sources,
                             const QString& destination)
{
    FileOperationRequest r;
    r.operation = operation;
    r.sources = sources;
    r.destinationDir = destination;
    r.progressTitle = QStringLiteral("Ordavo - Fortschritt");
    return r;
}

} // namespace

class TestShellFileOperation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void progressWindowBlocksInputAndCancels();
    void noMessageWhenEverythingWentThrough();
    void oneMessageListsEveryFailure();
    void checksumListNotWrittenIsTold();
    void midTransfer_data();
    void midTransfer();
    void stallTextGivesWayToProgress();
    void stallWhileReadingBack();
    void readingBackIsShown();
    void timeLeft_data();
    void timeLeft();
    void noTimeLeftOnceEverythingIsRead();
};

void TestShellFileOperation::progressWindowBlocksInputAndCancels()
{
    TestDir card;
    // 16 << 20 is 16777216 bytes, shown as 16,0 MB; the two small files add 4000 bytes, too few to
    // change the shown decimal.
    const QByteArray small = pattern(2000, 1), large = pattern(16 << 20, 2);
    QVERIFY(card.createFile(QStringLiteral("DCIM/100/IMG_0001.JPG"), small));
    QVERIFY(card.createFile(QStringLiteral("DCIM/100/MVI_0002.MOV"), large));
    QVERIFY(card.createFile(QStringLiteral("DCIM/100/IMG_0003.JPG"), small));
    TestDir archive;
    const QString dest = archive.file(QStringLiteral("2011-01-22/"));

    QLineEdit mainWindow;
    mainWindow.setGeometry(120, 90, 700, 540);
    mainWindow.show();
    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

    // The worker waits in the middle of the large file until the test has looked.
    std::atomic<bool> held{false};
    // Both flags are atomic because the worker and the test's thread share them: held tells the
    // test that the worker has arrived, release lets it go on.
    std::atomic<bool> release{false};
    ShellFileOperation operation;
    // The observer runs on the worker's thread, so sleeping here stops the copy but not the
    // window. bytesDone counts across the files, which is why it is compared with the size of the
    // first one.
    operation.setProgressObserver([&](const TransferProgress& p) {
        if (p.currentFile.endsWith(QStringLiteral("MVI_0002.MOV")) && p.bytesDone > small.size() &&
            !release) {
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    Reports reports;
    bool looked = false;
    // Queued before run() is called and delivered by the event loop inside run(); code placed
    // after run() would come too late to see the window.
    QTimer::singleShot(0, [&] {
        // A failed check leaves this lambda at once. Without the guard the worker would then sleep
        // for ever and run() would not return.
        const auto done = qScopeGuard([&] { release = true; });
        QTRY_VERIFY(held.load());
        QTRY_VERIFY(progressWindow() != nullptr);
        TransferProgressDialog* dialog = progressWindow();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Ordavo - Fortschritt"));
        // Centred over the window (placed by its default size it was some
        // 180 px too high); a window that grows with its texts once shown
        // moves its centre a little.
        const QPoint offset = dialog->geometry().center() - mainWindow.geometry().center();
        QVERIFY2(qAbs(offset.x()) <= 20 && qAbs(offset.y()) <= 20,
                 qPrintable(QStringLiteral("progress window %1 px right, %2 px down of the centre")
                                .arg(offset.x())
                                .arg(offset.y())));
        QTRY_COMPARE(dialog->findChild<QLabel*>(QStringLiteral("lblDatei"))->text(),
                     QStringLiteral("Datei: MVI_0002.MOV"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("lblDateien"))->text(),
                 QStringLiteral("1 von 3 Dateien"));
        // The files' own sizes, although each copy is read back too.
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("lblBytes"))
                    ->text()
                    .endsWith(QStringLiteral("von 16,0 MB")));
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("lblGeschwindigkeit")));
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("lblRestzeit")));

        // The window behind takes no input while the transfer runs.
        QTest::keyClicks(&mainWindow, QStringLiteral("abc"));
        QCOMPARE(mainWindow.text(), QString());

        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("btnAbbrechen"));
        QCOMPARE(cancel->text(), QStringLiteral("Abbrechen"));
        // The click lands while the worker is still held; the guard releases it when this lambda
        // ends, and then the cancel can take effect.
        QTest::mouseClick(cancel, Qt::LeftButton);
        looked = true;
    });
    // Cancelled: not everything went through.
    QVERIFY(!operation.run(request(FileOperationRequest::Operation::Copy,
                                   {card.file("DCIM/100/IMG_0001.JPG"), card.file("DCIM/100/MVI_0002.MOV"),
                                    card.file("DCIM/100/IMG_0003.JPG")},
                                   dest)));

    QVERIFY(looked);
    QCOMPARE(progressWindow(), nullptr);
    QCOMPARE(reports.texts.size(), 1);
    // Two, because the held large file and the third file, which had not begun, both count as not
    // copied.
    QVERIFY(reports.texts.first().contains(QStringLiteral("2 Dateien wurden nicht kopiert")));
    QVERIFY(reports.details.first().contains(card.file("DCIM/100/MVI_0002.MOV") +
                                             QStringLiteral(": abgebrochen")));
    QVERIFY(reports.details.first().contains(card.file("DCIM/100/IMG_0003.JPG") +
                                             QStringLiteral(": abgebrochen")));
    // The part of the large file written before the cancel must be gone from the target, while the
    // finished first file stays.
    QCOMPARE(entries(dest), QStringList{"IMG_0001.JPG"});
    QCOMPARE(contents(card.file("DCIM/100/MVI_0002.MOV")), large);

    // Input reaches the window again.
    QTest::keyClicks(&mainWindow, QStringLiteral("abc"));
    QCOMPARE(mainWindow.text(), QStringLiteral("abc"));
}

void TestShellFileOperation::noMessageWhenEverythingWentThrough()
{
    TestDir card;
    QVERIFY(card.createFile(QStringLiteral("a/IMG_0001.JPG"), "1"));
    QVERIFY(card.createFile(QStringLiteral("b/IMG_0002.JPG"), "2"));
    TestDir archive;
    Reports reports;
    ShellFileOperation operation;
    QVERIFY(operation.run(request(FileOperationRequest::Operation::Copy,
                                  {card.file("a/IMG_0001.JPG"), card.file("b/IMG_0002.JPG")},
                                  archive.path() + u'/')));
    QVERIFY(reports.texts.isEmpty());
    QCOMPARE(entries(archive.path()), (QStringList{"IMG_0001.JPG", "IMG_0002.JPG"}));

    // The extension "*" lists the folders too; they are no failure of a file.
    TestDir second;
    // Two folders and two files: the files arrive side by side, the folders leave neither a
    // message nor an entry.
    operation.run(
        request(FileOperationRequest::Operation::Copy,
                {card.file("a"), card.file("a/IMG_0001.JPG"), card.file("b"), card.file("b/IMG_0002.JPG")},
                second.path() + u'/'));
    QVERIFY(reports.texts.isEmpty());
    QCOMPARE(entries(second.path()), (QStringList{"IMG_0001.JPG", "IMG_0002.JPG"}));
}

void TestShellFileOperation::oneMessageListsEveryFailure()
{
    TestDir card;
    QVERIFY(card.createFile(QStringLiteral("100/IMG_0001.JPG"), "first"));
    QVERIFY(card.createFile(QStringLiteral("101/IMG_0001.JPG"), "second"));
    QVERIFY(card.createFile(QStringLiteral("101/IMG_0002.JPG"), "fine"));
    TestDir archive;
    Reports reports;
    ShellFileOperation operation;
    // Five sources, in order: one that works, a second file of the same name, a folder, a file
    // that does not exist, and one that works. Files and folders are counted apart, which gives 2
    // files and 1 folder. The folder is listed here beside real failures; in the test above,
    // folders alone brought no message.
    QVERIFY(!operation.run(
        request(FileOperationRequest::Operation::Copy,
                {card.file("100/IMG_0001.JPG"), card.file("101/IMG_0001.JPG"), card.file("101"),
                 card.file("101/IMG_0009.JPG"), card.file("101/IMG_0002.JPG")},
                archive.path() + u'/')));
    QCOMPARE(reports.texts.size(), 1);
    const QString text = reports.texts.first();
    QVERIFY(text.startsWith(QStringLiteral("2 Dateien wurden nicht kopiert:")));
    QVERIFY(text.contains(card.file("101/IMG_0001.JPG") +
                          QStringLiteral(": gleicher Name zweimal in dieser Übertragung")));
    QVERIFY(text.contains(QStringLiteral("1 Ordner wurde nicht kopiert:")));
    QVERIFY(text.contains(card.file("101") + QStringLiteral(": Ordner werden nicht übertragen")));
    QVERIFY(text.contains(card.file("101/IMG_0009.JPG") + QStringLiteral(": Quelldatei nicht gefunden")));
    QVERIFY(!text.contains(QStringLiteral("IMG_0002.JPG")));
    // The first of the two files with one name keeps its place; the second must not overwrite it.
    QCOMPARE(contents(archive.file("IMG_0001.JPG")), QByteArray("first"));
}

void TestShellFileOperation::checksumListNotWrittenIsTold()
{
    // Every file went through, but the list beside them could not be
    // written: the message at the end says so.
    TestDir card;
    QVERIFY(card.createFile(QStringLiteral("DCIM/IMG_0001.JPG"), "1"));
    TestDir archive;
    QVERIFY(archive.createDir(QString::fromLatin1(ChecksumList::FileName))); // no list can be read there
    Reports reports;
    ChecksumList list;
    FileOperationRequest copy =
        request(FileOperationRequest::Operation::Copy, {card.file("DCIM/IMG_0001.JPG")}, archive.path());
    // Registered by address, so the list has to live until run() has returned.
    copy.listeners.push_back(&list);
    ShellFileOperation operation;
    // Still true: the result speaks of the files, not of the list beside them.
    QVERIFY(operation.run(copy));
    QCOMPARE(reports.texts.size(), 1);
    const QString told =
        QStringLiteral("Prüfsummenliste „%1“ konnte nicht geschrieben werden: ")
            .arg(QDir::toNativeSeparators(archive.file(QString::fromLatin1(ChecksumList::FileName))));
    QVERIFY2(reports.texts.first().startsWith(told), qPrintable(reports.texts.first()));
    QVERIFY(reports.details.first().startsWith(told));
    QVERIFY(QFileInfo::exists(archive.file(QStringLiteral("IMG_0001.JPG"))));
}

namespace {

// What is done to the held transfer. The values pass through the int column action and are cast
// back in midTransfer().
enum class Mid
{
    Abbrechen,
    Quit,
    Exit,
    CloseWindow,
    Throw,
    StallThenAbbrechen
};

// A card of a small, a large and a small file; the worker can be held in the
// middle of the large one.
struct HeldTransfer
{
    TestDir card;
    TestDir archive;
    QByteArray small = pattern(2000, 1);
    QByteArray large = pattern(16 << 20, 2);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // Not atomic, so it must be set before the transfer starts; the worker then only reads it.
    bool throwThere = false;

    bool prepare()
    {
        return card.createFile(QStringLiteral("DCIM/100/IMG_0001.JPG"), small) &&
               card.createFile(QStringLiteral("DCIM/100/MVI_0002.MOV"), large) &&
               card.createFile(QStringLiteral("DCIM/100/IMG_0003.JPG"), small);
    }
    QString dest() const { return archive.file(QStringLiteral("2011-01-22/")); }
    FileOperationRequest copyRequest() const
    {
        return request(FileOperationRequest::Operation::Copy,
                       {card.file("DCIM/100/IMG_0001.JPG"), card.file("DCIM/100/MVI_0002.MOV"),
                        card.file("DCIM/100/IMG_0003.JPG")},
                       dest());
    }
    // Holds (or fails) once inside the large file, until released.
    void observe(const TransferProgress& p)
    {
        if (!p.currentFile.endsWith(QStringLiteral("MVI_0002.MOV")) || p.bytesDone <= small.size() || release)
            return;
        // Leaves the observer as an exception on the worker's side; midTransfer() expects its text
        // to arrive through ErrorReport.
        if (throwThere)
            throw std::runtime_error("Kartenleser getrennt");
        held = true;
        // Up to 60000 sleeps of at least 1 ms, about a minute or more, bound the hold, so a test
        // that never releases still ends.
        for (int i = 0; i < 60000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

} // namespace

void TestShellFileOperation::midTransfer_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("messages");
    QTest::addColumn<bool>("closedAfterwards"); // the quit closed the window once the transfer had ended
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("completes"); // every file transferred
    QTest::addRow("Abbrechen") << int(Mid::Abbrechen) << 1 << false << QString() << false;
    // Quit and exit both end the transfer without a message. They differ afterwards: quit closes
    // the window, exit leaves it open, as Qt's exit() only ends the event loop.
    QTest::addRow("quit") << int(Mid::Quit) << 0 << true << QString() << false;
    QTest::addRow("exit") << int(Mid::Exit) << 0 << false << QString() << false;
    // The user's close is refused: the transfer goes on to its end.
    QTest::addRow("main window closed") << int(Mid::CloseWindow) << 0 << false << QString() << true;
    QTest::addRow("work throws") << int(Mid::Throw) << 0 << false << QStringLiteral("Kartenleser getrennt")
                                 << false;
    QTest::addRow("stall, then Abbrechen")
        << int(Mid::StallThenAbbrechen) << 1 << false << QString() << false;
}

// What happens to a transfer held in the middle of its large file, run as a
// handler inside the application's event loop.
void TestShellFileOperation::midTransfer()
{
    QFETCH(int, action);
    QFETCH(int, messages);
    QFETCH(bool, closedAfterwards);
    QFETCH(QString, error);
    QFETCH(bool, completes);
    HeldTransfer t;
    QVERIFY(t.prepare());
    t.throwThere = Mid(action) == Mid::Throw;

    QLineEdit mainWindow;
    mainWindow.show();
    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

    ShellFileOperation operation;
    operation.setStallTime(std::chrono::milliseconds(300));
    operation.setProgressObserver([&](const TransferProgress& p) { t.observe(p); });
    Reports reports;
    QStringList errors;
    ErrorReport::setHook([&](const QString& text) { errors.append(text); });
    const auto restoreHook = qScopeGuard([] { ErrorReport::setHook({}); });

    bool ended = false;
    bool acted = false;
    bool sawStall = false;
    // Polls every 10 ms from the event loop until the worker is held and the window is visible; a
    // return below simply leaves it to the next tick. In the throwing row held stays false, so the
    // timer never acts.
    QTimer act;
    act.setInterval(10);
    QObject::connect(&act, &QTimer::timeout, [&] {
        if (!t.held)
            return;
        TransferProgressDialog* dialog = progressWindow();
        if (!dialog)
            return;
        if (Mid(action) == Mid::StallThenAbbrechen) {
            // The device does not answer: the window says so, and Abbrechen
            // still takes the click.
            if (dialog->findChild<QLabel*>(QStringLiteral("lblDatei"))->text() !=
                TransferProgressDialog::StalledText)
                return;
            sawStall = true;
        }
        // Stopped before acting, so that an action is not carried out twice if the event loop runs
        // during it.
        act.stop();
        switch (Mid(action)) {
        case Mid::Abbrechen:
        case Mid::StallThenAbbrechen:
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnAbbrechen")),
                              Qt::LeftButton);
            break;
        case Mid::Quit:
            QCoreApplication::quit();
            break;
        case Mid::Exit:
            QCoreApplication::exit(0);
            break;
        case Mid::CloseWindow:
            mainWindow.close();
            break;
        case Mid::Throw:
            break;
        }
        acted = true;
        // Released from the event loop, after the runner has taken the
        // request (exit() is seen only once the loop has returned).
        QTimer::singleShot(0, [&] { t.release = true; });
    });

    bool closedDuringTransfer = false;
    // Started from inside exec(), so that quit() and exit() have an outer loop to end while run()
    // is still busy in its own.
    QTimer::singleShot(0, [&] {
        act.start();
        // guarded() takes the exception of the throwing row and passes its text to the hook set
        // above, so the lines below run in every row.
        ErrorReport::guarded([&] { operation.run(t.copyRequest()); });
        ended = true;
        // Read straight after run() returns, before the outer loop can deliver a pending close.
        closedDuringTransfer = !mainWindow.isVisible();
        t.release = true;
        const bool quitting = Mid(action) == Mid::Quit || Mid(action) == Mid::Exit;
        // In the quit and exit rows the loop must end through the request made during the
        // transfer; ending it here would hide a lost request.
        if (!quitting)
            QCoreApplication::exit(0);
    });
    QTimer safety;
    safety.setSingleShot(true);
    // After a minute the loop is left with code 1, which the check on code reports as a failure
    // instead of a hang.
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    safety.start(60000);
    const int code = QCoreApplication::exec();
    safety.stop();
    act.stop();

    QCOMPARE(code, 0);
    QVERIFY(ended);
    QCOMPARE(acted, Mid(action) != Mid::Throw);
    QCOMPARE(sawStall, Mid(action) == Mid::StallThenAbbrechen);
    QCOMPARE(errors, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(reports.texts.size(), messages);
    QVERIFY(!closedDuringTransfer);
    // Only the quit row ends with the window closed, and closedDuringTransfer has shown that it
    // happened after the transfer.
    QCOMPARE(mainWindow.isVisible(), !closedAfterwards);
    QCOMPARE(progressWindow(), nullptr);
    const QStringList landed = entries(t.dest());
    QCOMPARE(contents(t.card.file("DCIM/100/MVI_0002.MOV")), t.large);
    if (completes) {
        QCOMPARE(landed, (QStringList{"IMG_0001.JPG", "IMG_0003.JPG", "MVI_0002.MOV"}));
        QCOMPARE(contents(t.dest() + QStringLiteral("MVI_0002.MOV")), t.large);
        return;
    }
    // The transfer stopped in the large file; the original stays whole.
    if (Mid(action) != Mid::Throw)
        QVERIFY(landed.contains(QStringLiteral("IMG_0001.JPG")));
    // Neither a partial large file nor the third file, which came after it, may be in the target.
    QVERIFY(!landed.contains(QStringLiteral("MVI_0002.MOV")));
    QVERIFY(!landed.contains(QStringLiteral("IMG_0003.JPG")));
}

void TestShellFileOperation::stallTextGivesWayToProgress()
{
    HeldTransfer t;
    QVERIFY(t.prepare());
    QLineEdit mainWindow;
    mainWindow.show();
    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

    // Held twice: long enough for the stall text, then briefly after fresh progress.
    std::atomic<int> holds{0};
    // Used up by each hold: the worker sets it back to false on leaving, so the second hold waits
    // for a second signal.
    std::atomic<bool> go{false};
    ShellFileOperation operation;
    operation.setStallTime(std::chrono::milliseconds(1000));
    operation.setProgressObserver([&](const TransferProgress& p) {
        if (!p.currentFile.endsWith(QStringLiteral("MVI_0002.MOV")) || p.bytesDone <= t.small.size() ||
            holds >= 2)
            return;
        ++holds;
        for (int i = 0; i < 60000 && !go; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        go = false;
    });
    Reports reports;
    QString stalled, resumed;
    QTimer::singleShot(0, [&] {
        // holds is set before go. The other way round, the worker could leave the first hold,
        // reset go and enter the second one, with nobody left to release it before its limit.
        const auto done = qScopeGuard([&] {
            holds = 2;
            go = true;
        });
        QTRY_VERIFY(progressWindow() != nullptr);
        auto* file = progressWindow()->findChild<QLabel*>(QStringLiteral("lblDatei"));
        QTRY_COMPARE_WITH_TIMEOUT(file->text(), TransferProgressDialog::StalledText, 20000);
        stalled = file->text();
        go = true;
        // At the second hold the large file has reported again, so the label must return to the
        // file name. It is read before another second of silence would bring the stall text back.
        QTRY_COMPARE(holds.load(), 2);
        QTRY_COMPARE(file->text(), QStringLiteral("Datei: MVI_0002.MOV"));
        resumed = file->text();
    });
    operation.run(t.copyRequest());

    // Compared with the written-out text, since the wait above used the constant and would accept
    // any wording.
    QCOMPARE(stalled, QStringLiteral("Gerät antwortet nicht – es wird gewartet …"));
    QCOMPARE(resumed, QStringLiteral("Datei: MVI_0002.MOV"));
    QVERIFY(reports.texts.isEmpty());
    QCOMPARE(contents(t.archive.file(QStringLiteral("2011-01-22/MVI_0002.MOV"))), t.large);
}

// A disk that stops answering while a copy is read back: the engine still
// reports, with nothing read, and that is no progress.
void TestShellFileOperation::stallWhileReadingBack()
{
    TestDir card;
    TestDir archive;
    const QByteArray data = pattern(100'000, 3);
    QVERIFY(card.createFile(QStringLiteral("DCIM/100/IMG_0001.JPG"), data));
    // The times must keep this order: stall text after 400 ms, wait of at most 2000 ms, read-back
    // delayed by 2500 ms. The text is thus seen while the delay still lasts, not after it.
    FileSystemCalls::delayCall(FileSystemCalls::Call::ReadBack, std::chrono::milliseconds(2500));
    const auto undo = qScopeGuard([] { FileSystemCalls::clearFaults(); });
    ShellFileOperation operation;
    operation.setStallTime(std::chrono::milliseconds(400));
    bool stalled = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(progressWindow() != nullptr);
        auto* file = progressWindow()->findChild<QLabel*>(QStringLiteral("lblDatei"));
        QTRY_COMPARE_WITH_TIMEOUT(file->text(), TransferProgressDialog::StalledText, 2000);
        stalled = true;
    });
    Reports reports;
    operation.run(request(FileOperationRequest::Operation::Copy, {card.file("DCIM/100/IMG_0001.JPG")},
                          archive.file(QStringLiteral("2011-01-22/"))));

    QVERIFY(stalled);
    QVERIFY(reports.texts.isEmpty());
    QCOMPARE(contents(archive.file(QStringLiteral("2011-01-22/IMG_0001.JPG"))), data);
}

void TestShellFileOperation::readingBackIsShown()
{
    HeldTransfer t;
    QVERIFY(t.prepare());
    QLineEdit mainWindow;
    mainWindow.show();
    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

    std::atomic<bool> held{false}, go{false};
    ShellFileOperation operation;
    operation.setProgressObserver([&](const TransferProgress& p) {
        // held is never cleared, so just the first read-back report of the large file is held;
        // checking tells reading back from copying.
        if (held || !p.checking || !p.currentFile.endsWith(QStringLiteral("MVI_0002.MOV")))
            return;
        held = true;
        for (int i = 0; i < 60000 && !go; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Reports reports;
    QString shown;
    QTimer::singleShot(0, [&] {
        const auto done = qScopeGuard([&] { go = true; });
        QTRY_VERIFY(held.load());
        QTRY_VERIFY(progressWindow() != nullptr);
        auto* file = progressWindow()->findChild<QLabel*>(QStringLiteral("lblDatei"));
        QTRY_COMPARE(file->text(), QStringLiteral("prüfe: MVI_0002.MOV"));
        shown = file->text();
    });
    operation.run(t.copyRequest());

    QCOMPARE(shown, QStringLiteral("prüfe: MVI_0002.MOV"));
    QVERIFY(reports.texts.isEmpty());
    QCOMPARE(contents(t.archive.file(QStringLiteral("2011-01-22/MVI_0002.MOV"))), t.large);
}

void TestShellFileOperation::timeLeft_data()
{
    QTest::addColumn<int>("filesDone");
    QTest::addColumn<qint64>("bytesRead"); // of 100 bytes of files, read back: 200 on the bar
    QTest::addColumn<qint64>("bytesDone");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("text");

    QTest::addRow("start") << 0 << qint64(0) << qint64(0) << 0.0
                           << QStringLiteral("Restzeit: wird ermittelt …");
    // The time covers copying and reading back: 200 - 100 = 100 bytes left at 20 per second make 5
    // seconds.
    QTest::addRow("half way") << 1 << qint64(50) << qint64(100) << 20.0
                              << QStringLiteral("Restzeit: etwa 0:05");
    // One byte is still to be read from the card, so a time is given: 200 - 190 = 10 bytes at 0.5
    // per second make 20 seconds.
    QTest::addRow("last file being read")
        << 2 << qint64(99) << qint64(190) << 0.5 << QStringLiteral("Restzeit: etwa 0:20");
    // The same sum would give 1 / 0.5 = 2 seconds, but with 100 of 100 bytes read the text turns
    // to checking.
    QTest::addRow("everything read, copies read back")
        << 2 << qint64(100) << qint64(199) << 0.5 << QStringLiteral("Restzeit: wird geprüft …");
    // The bytes decide, not the files: 200 of 200 are done, so the dash appears although filesDone
    // is still 2.
    QTest::addRow("everything read and checked")
        << 2 << qint64(100) << qint64(200) << 0.5 << QStringLiteral("Restzeit: –");
    // The files count as done once written; their copies are read back after.
    QTest::addRow("every file written, copies read back")
        << 3 << qint64(100) << qint64(150) << 0.5 << QStringLiteral("Restzeit: wird geprüft …");
    QTest::addRow("every file done") << 3 << qint64(100) << qint64(200) << 0.0
                                     << QStringLiteral("Restzeit: –");
}

// The time left as the progress window tells it: never a time once every
// byte is read from the card.
void TestShellFileOperation::timeLeft()
{
    QFETCH(int, filesDone);
    QFETCH(qint64, bytesRead);
    QFETCH(qint64, bytesDone);
    QFETCH(double, speed);
    QFETCH(QString, text);
    TransferProgressDialog dialog(QStringLiteral("Ordavo - Fortschritt"));
    TransferProgress progress;
    progress.currentFile = QStringLiteral("/karte/DCIM/IMG_0003.JPG");
    progress.filesTotal = 3;
    progress.filesDone = filesDone;
    progress.bytesOfFiles = 100;
    // Twice the size of the files, as each byte is read back after it is written.
    progress.bytesTotal = 200;
    progress.bytesRead = bytesRead;
    progress.bytesDone = bytesDone;
    // The dialog is not shown; showProgress() sets the label texts directly, so no event loop is
    // needed.
    dialog.showProgress(progress, speed);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblRestzeit"))->text(), text);
}

// The real transfer held while its last copy is read back.
void TestShellFileOperation::noTimeLeftOnceEverythingIsRead()
{
    HeldTransfer t;
    QVERIFY(t.prepare());
    QLineEdit mainWindow;
    mainWindow.show();
    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

    std::atomic<bool> held{false}, go{false};
    ShellFileOperation operation;
    operation.setProgressObserver([&](const TransferProgress& p) {
        // Holds the first read-back report made when every byte has been read from the card. With
        // three files that is the moment when the last copy is being checked.
        if (held || !p.checking || p.bytesRead < p.bytesOfFiles)
            return;
        held = true;
        for (int i = 0; i < 60000 && !go; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Reports reports;
    QString shown;
    QTimer::singleShot(0, [&] {
        const auto done = qScopeGuard([&] { go = true; });
        QTRY_VERIFY(held.load());
        QTRY_VERIFY(progressWindow() != nullptr);
        auto* left = progressWindow()->findChild<QLabel*>(QStringLiteral("lblRestzeit"));
        QTRY_COMPARE(left->text(), QStringLiteral("Restzeit: wird geprüft …"));
        shown = left->text();
    });
    operation.run(t.copyRequest());

    QVERIFY(held.load());
    QCOMPARE(shown, QStringLiteral("Restzeit: wird geprüft …"));
    QVERIFY(reports.texts.isEmpty());
}

QTEST_MAIN(TestShellFileOperation)
#include "test_shell_file_operation.moc"
