/*
 * Runs ShellFileOperation::run on real temporary folders and checks both what the user is shown
 * and what ends up on disk. run holds up the test function until the transfer ends while events
 * are still handled, so the checks on the open window are queued with a timer beforehand. The
 * progress observer runs beside the window's thread and can stop the copy at a known point.
 * Messages go to a hook shared by the whole program, which a Reports object holds for the length
 * of one test.
 */
#include "TransferFixture.h"
#include "app/ShellFileOperation.h"
#include "app/TransferProgressDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <thread>

using namespace TransferFixture;

namespace {

// Must be created before run and live until it has returned, because the hook keeps a pointer to
// this object. The destructor takes the hook out before the two lists go.
struct Reports
{
    Reports()
    {
        ShellFileOperation::setReportHook([this](const QString& text, const QString& details) {
            texts.append(text);
            // The parameter hides the member of the same name, hence this->.
            this->details.append(details);
        });
    }
    ~Reports() { ShellFileOperation::setReportHook({}); }
    QStringList texts;
    QStringList details;
};

// A dialog that still exists but is hidden counts as none. So the same function serves to wait for
// the window to appear and to check that it has closed.
TransferProgressDialog* progressWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<TransferProgressDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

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
};

void TestShellFileOperation::progressWindowBlocksInputAndCancels()
{
    TestDir card;
    // 16 << 20 is 16,777,216 bytes, which the window shows as 16,0 MB, so its MB is 1024 * 1024
    // bytes. The small files differ from it in length and pattern.
    const QByteArray small = pattern(2000, 1), large = pattern(16 << 20, 2);
    QVERIFY(card.createFile(QStringLiteral("DCIM/100/IMG_0001.JPG"), small));
    QVERIFY(card.createFile(QStringLiteral("DCIM/100/MVI_0002.MOV"), large));
    QVERIFY(card.createFile(QStringLiteral("DCIM/100/IMG_0003.JPG"), small));
    TestDir archive;
    const QString dest = archive.file(QStringLiteral("2011-01-22/"));

    QLineEdit mainWindow;
    mainWindow.show();
    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

    // The worker waits in the middle of the large file until the test has looked.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    ShellFileOperation operation;
    // The first file has 2000 bytes, so more than 2000 done while the MOV is current means that
    // part of the large file is copied. The wait is possible only because the observer does not
    // run on the window's thread, which has to stay free for the checks below; hence the atomics.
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
    // Queued before run is called and executed by the event handling inside it. After run there
    // would be no window left to look at.
    QTimer::singleShot(0, [&] {
        // A failing check returns from the lambda at once. Without the guard the observer would
        // then wait for release without end and run would not return. When all goes well, it fires
        // after the click on the cancel button.
        const auto done = qScopeGuard([&] { release = true; });
        QTRY_VERIFY(held.load());
        QTRY_VERIFY(progressWindow() != nullptr);
        TransferProgressDialog* dialog = progressWindow();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Ordavo - Fortschritt"));
        QTRY_COMPARE(dialog->findChild<QLabel*>(QStringLiteral("lblDatei"))->text(),
                     QStringLiteral("Datei: MVI_0002.MOV"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("lblDateien"))->text(),
                 QStringLiteral("1 von 3 Dateien"));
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
        QTest::mouseClick(cancel, Qt::LeftButton);
        looked = true;
    });
    operation.run(request(FileOperationRequest::Operation::Copy,
                          {card.file("DCIM/100/IMG_0001.JPG"), card.file("DCIM/100/MVI_0002.MOV"),
                           card.file("DCIM/100/IMG_0003.JPG")},
                          dest));

    // A check that fails inside the lambda leaves only the lambda, so this shows that it came
    // through to the end.
    QVERIFY(looked);
    QCOMPARE(progressWindow(), nullptr);
    QCOMPARE(reports.texts.size(), 1);
    // Two of three: the large file stopped halfway and the one after it, which had not begun. The
    // first was complete and stays in the archive, and no partial MOV lies beside it.
    QVERIFY(reports.texts.first().contains(QStringLiteral("2 Dateien wurden nicht kopiert")));
    QVERIFY(reports.details.first().contains(card.file("DCIM/100/MVI_0002.MOV") +
                                             QStringLiteral(": abgebrochen")));
    QVERIFY(reports.details.first().contains(card.file("DCIM/100/IMG_0003.JPG") +
                                             QStringLiteral(": abgebrochen")));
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
    operation.run(request(FileOperationRequest::Operation::Copy,
                          {card.file("a/IMG_0001.JPG"), card.file("b/IMG_0002.JPG")}, archive.path() + u'/'));
    QVERIFY(reports.texts.isEmpty());
    QCOMPARE(entries(archive.path()), (QStringList{"IMG_0001.JPG", "IMG_0002.JPG"}));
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
    // Of five sources two go through: the first IMG_0001.JPG and IMG_0002.JPG. The second
    // IMG_0001.JPG, the folder 101 and the missing IMG_0009.JPG make the three failures, gathered
    // in one message rather than three.
    operation.run(request(FileOperationRequest::Operation::Copy,
                          {card.file("100/IMG_0001.JPG"), card.file("101/IMG_0001.JPG"), card.file("101"),
                           card.file("101/IMG_0009.JPG"), card.file("101/IMG_0002.JPG")},
                          archive.path() + u'/'));
    QCOMPARE(reports.texts.size(), 1);
    const QString text = reports.texts.first();
    QVERIFY(text.startsWith(QStringLiteral("3 Dateien wurden nicht kopiert:")));
    QVERIFY(text.contains(card.file("101/IMG_0001.JPG") +
                          QStringLiteral(": gleicher Name zweimal in dieser Übertragung")));
    QVERIFY(text.contains(card.file("101") + QStringLiteral(": keine Datei")));
    QVERIFY(text.contains(card.file("101/IMG_0009.JPG") + QStringLiteral(": Quelldatei nicht gefunden")));
    QVERIFY(!text.contains(QStringLiteral("IMG_0002.JPG")));
    QCOMPARE(contents(archive.file("IMG_0001.JPG")), QByteArray("first"));
}

// The tests show widgets, so they need a full QApplication.
QTEST_MAIN(TestShellFileOperation)
#include "test_shell_file_operation.moc"
