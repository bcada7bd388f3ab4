/*
 * Drives the window's START button end to end, with a real ShellFileOperation and temporary card
 * and archive folders, and checks the message box that follows. The data rows give the options, a
 * file already lying in the archive and the expected outcome; the test writes them to a config,
 * opens the window, refreshes the list, clicks START and compares box, text, checked entries and
 * light. The box is answered from a timer while the click is still being handled, so the closer
 * must be running before the click. For the cancel row, two atomic flags hold the copying thread
 * at a known file.
 */
#include "app/ShellFileOperation.h"
#include "app/TransferProgressDialog.h"
#include "common/TestDir.h"
#include "common/WindowHarness.h"
#include "discovery/FileListModel.h"
#include "platform/Clock.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

// The summary after START, asked for on the page "Erweitert": what it says,
// which entries stay checked for the next START, and the light.
class TestTransferSummary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // With the pattern "yyyy" in the config, the pinned year makes the target folder "2011",
        // the one afterStart fills and looks into. With the real date the expected folder would
        // change every year.
        Clock::setSource([] { return QDateTime(QDate(2011, 1, 22), QTime(14, 5, 9)); });
    }
    void cleanup() { Clock::setSource({}); }

    void afterStart_data();
    void afterStart();
};

namespace {

const QStringList Names{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};

// Answers the window's message boxes as they open, noting each one's name and text.
class MessageBoxCloser
{
public:
    // The timer keeps firing inside the event loop that a modal box runs, so a box gets its answer
    // while the code that opened it is still waiting for one.
    MessageBoxCloser()
    {
        m_timer.setInterval(20);
        // The lambda uses this object by pointer. m_timer is the last member and so the first
        // destroyed, which means no tick can reach the two lists after they are gone.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                // A box that was answered may live on as a hidden window; skipping hidden ones
                // keeps it from being noted a second time.
                if (!box || !box->isVisible())
                    continue;
                names.append(box->objectName());
                texts.append(box->text());
                // The click comes last because it ends the box, after which its owner may destroy
                // it. The box must have an Ok button.
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_timer.start();
    }
    QStringList names;
    QStringList texts;

private:
    QTimer m_timer;
};

// The expected text as a pattern: "{T}" stands for the time taken, "{A}"
// for the archive's folder, "{C}" for the card's.
QString pattern(const QString& text, const QString& archive, const QString& card)
{
    // Escaping goes first, so that dots and brackets of the text match literally. It also turns
    // "{T}" into "\{T\}", which is why the replacements below look for the escaped form. The time
    // then matches as "0:00" just as well as "12:05".
    QString escaped = QRegularExpression::escape(text);
    escaped.replace(QStringLiteral("\\{T\\}"), QStringLiteral("\\d+:\\d\\d"));
    // The folder is escaped separately, since it enters the pattern after the text was escaped: a
    // dot or a Windows backslash in the path would otherwise act as pattern syntax.
    escaped.replace(QStringLiteral("\\{A\\}"), QRegularExpression::escape(QDir::toNativeSeparators(archive)));
    escaped.replace(QStringLiteral("\\{C\\}"), QRegularExpression::escape(QDir::toNativeSeparators(card)));
    // Anchored at both ends, so a sentence too many fails as surely as one missing.
    return u'^' + escaped + u'$';
}

TransferProgressDialog* progressWindow()
{
    // Gives null as long as no progress window exists; the canceller then tries again at its next
    // tick.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<TransferProgressDialog*>(window))
            return dialog;
    }
    return nullptr;
}

} // namespace

void TestTransferSummary::afterStart_data()
{
    QTest::addColumn<bool>("summary");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("inArchive"); // a file of that name already in the archive's folder
    QTest::addColumn<QByteArray>("itsBytes");
    QTest::addColumn<bool>("cancel"); // at the second file
    QTest::addColumn<QString>("box"); // the one message box's name
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("light");

    const QString all =
        QStringLiteral("5 Dateien wurden übertragen (5 Bytes in {T} min).\n\nZielordner: {A}");
    QTest::addRow("all transferred") << true << false << QString() << QByteArray() << false
                                     << "msgZusammenfassung" << all << QStringList{} << "imgAmpelROT";
    // The archive's a.jpg holds the same single byte "x" as the card's, so it still counts among
    // the five files and five bytes and only adds the line about one already there.
    QTest::addRow("one already there")
        << true << false << "a.jpg" << QByteArray("x") << false << "msgZusammenfassung"
        << QStringLiteral("5 Dateien wurden übertragen (5 Bytes in {T} min).\n\n1 war schon im Zielordner."
                          "\n\nZielordner: {A}")
        << QStringList{} << "imgAmpelROT";
    // "other" differs from the card's "x", so b.jpg is not copied: 5 - 1 = 4 files of one byte
    // each. It stays checked for the next START, and with an entry checked the light is green
    // instead of red.
    QTest::addRow("another picture of the name in the archive")
        << true << false << "b.jpg" << QByteArray("other") << false << "msgZusammenfassung"
        << QStringLiteral("4 Dateien wurden übertragen (4 Bytes in {T} min).\n\nZielordner: {A}\n\n"
                          "1 Datei wurde nicht kopiert:\n\n{C}/b.jpg: im Zielordner liegt schon eine "
                          "andere Datei dieses Namens")
        << QStringList{"b.jpg"} << "imgAmpelGRUEN";
    QTest::addRow("a move") << true << true << QString() << QByteArray() << false << "msgZusammenfassung"
                            << all << QStringList{} << "imgAmpelROT";
    QTest::addRow("a move with a picture of the name in the archive")
        << true << true << "e.jpg" << QByteArray("other") << false << "msgZusammenfassung"
        << QStringLiteral("4 Dateien wurden übertragen (4 Bytes in {T} min).\n\nZielordner: {A}\n\n"
                          "1 Datei wurde nicht verschoben:\n\n{C}/e.jpg: im Zielordner liegt schon eine "
                          "andere Datei dieses Namens")
        << QStringList{"e.jpg"} << "imgAmpelGRUEN";
    // Where the cancel lands is the engine's: the text and the marks are
    // checked against what reached the archive.
    QTest::addRow("cancelled part-way") << true << false << QString() << QByteArray() << true
                                        << "msgZusammenfassung" << QString() << QStringList{} << QString();
    // Without the option, as always: the operation's own message, no entry checked.
    QTest::addRow("option off, one failed")
        << false << false << "b.jpg" << QByteArray("other") << false << "msgFehler"
        << QStringLiteral("1 Datei wurde nicht kopiert:\n\n{C}/b.jpg: im Zielordner liegt schon eine andere "
                          "Datei dieses Namens")
        << QStringList{} << "imgAmpelROT";
}

void TestTransferSummary::afterStart()
{
    QFETCH(bool, summary);
    QFETCH(bool, move);
    QFETCH(QString, inArchive);
    QFETCH(QByteArray, itsBytes);
    QFETCH(bool, cancel);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QStringList, checked);
    QFETCH(QString, light);

    TestDir card;
    // One byte per file makes the byte count in the summary equal to the file count.
    for (const QString& name : Names)
        QVERIFY(card.createFile(QStringLiteral("DCIM/") + name, "x"));
    TestDir archive;
    const QString folder = archive.file(QStringLiteral("2011"));
    if (!inArchive.isEmpty())
        QVERIFY(archive.createFile(QStringLiteral("2011/") + inArchive, itsBytes));

    ShellFileOperation operation;
    FileOperation::setCurrent(&operation);
    // Declared after the operation and therefore run before its destruction, also when a failed
    // check returns early: the global pointer is cleared while the object behind it still exists.
    const auto restore = qScopeGuard([] { FileOperation::setCurrent(nullptr); });
    // The worker waits at the second file until the cancel is asked for.
    std::atomic<bool> held{false}, release{!cancel};
    // Without a cancel, release starts as true and the observer does not block. With one, it sets
    // held at b.jpg and sleeps in steps of 1 ms until the GUI thread sets release.
    operation.setProgressObserver([&](const TransferProgress& p) {
        if (p.currentFile.endsWith(QStringLiteral("b.jpg")) && !release) {
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QTimer canceller;
    canceller.setInterval(10);
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        TransferProgressDialog* dialog = progressWindow();
        // Acts once: the worker must have arrived at the second file, the cancel must not have
        // been given yet, and there must be a window to click in.
        if (!held || release || !dialog)
            return;
        // The click has to come before the release. The other way round the worker could run
        // through the remaining files before the cancel was asked for.
        dialog->findChild<QPushButton*>(QStringLiteral("btnAbbrechen"))->click();
        release = true;
    });
    canceller.start();

    WindowHarness h;
    h.writeConfig("[General]\nQuelle=" + QDir::toNativeSeparators(card.file("DCIM")).toUtf8() +
                  "\nZiel=" + QDir::toNativeSeparators(archive.path()).toUtf8() +
                  "\nZuKopierendeDateiendungen=JPG\nZielordnerFormat=yyyy\nOriginaldateienLoeschen=" +
                  (move ? "1" : "0") + (summary ? "\nZusammenfassungZeigen=1\n" : "\n"));
    h.open();
    QCOMPARE(h.check("chkZusammenfassungZeigen")->isChecked(), summary);
    QTest::mouseClick(h.widget("imgDateilisteAktualisieren"), Qt::LeftButton);
    FileListModel* list = h.window->fileListModel();
    QCOMPARE(list->count(), Names.size());

    // Started after the list was refreshed, so what it notes comes from START.
    MessageBoxCloser closer;
    QTest::mouseClick(h.widget("btnStart"), Qt::LeftButton);
    // Comparing the whole list also catches a second box or none at all.
    QCOMPARE(closer.names, QStringList{box});

    QStringList stayChecked;
    for (qsizetype i = 0; i < list->count(); ++i) {
        if (list->isChecked(i))
            stayChecked.append(QFileInfo(list->text(i)).fileName());
    }
    const QString said = closer.texts.value(0);
    if (cancel) {
        // Exactly the files that did not reach the archive stay checked.
        QStringList missing;
        // Walks Names in its own order, which the comparison with the list's checked entries
        // relies on.
        for (const QString& name : Names) {
            if (!QFileInfo::exists(folder + u'/' + name))
                missing.append(name);
        }
        // The worker was held at b.jpg, so c, d and e must be missing, while b may have gone or
        // not. Together with the check for a.jpg this leaves 3 or 4 missing files, hence 2 or 1
        // transferred, and the text differs between singular and plural.
        QVERIFY(missing.size() >= 3);
        QVERIFY(!missing.contains(QStringLiteral("a.jpg")));
        QCOMPARE(stayChecked, missing);
        const qsizetype went = Names.size() - missing.size();
        QVERIFY2(said.startsWith(went == 1 ? QStringLiteral("1 Datei wurde übertragen")
                                           : QStringLiteral("%1 Dateien wurden übertragen").arg(went)),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("kopiert; %1 nicht (abgebrochen)").arg(missing.size())),
                 qPrintable(said));
        QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGRUEN"));
        // The row's text, checked and light columns are empty placeholders, so the comparisons
        // below must not be reached.
        return;
    }
    const QRegularExpression expected(pattern(text, folder, card.file(QStringLiteral("DCIM"))));
    QVERIFY2(expected.match(said).hasMatch(),
             qPrintable(said + QStringLiteral("\n---\n") + expected.pattern()));
    QCOMPARE(stayChecked, checked);
    QCOMPARE(h.visibleLight(), light);
    // A move leaves on the card only what did not go.
    if (move)
        QCOMPARE(QDir(card.file(QStringLiteral("DCIM"))).entryList(QDir::Files), checked);
}

QTEST_MAIN(TestTransferSummary)
#include "test_transfer_summary.moc"
