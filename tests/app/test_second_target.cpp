/*
 * Drives the main window through a test harness and checks what the second copy target changes.
 * The shared path is prepare(), which fills the main page and ends at a green light; a test then
 * sets the second folder, ticks its box and looks at the light, at the recorded request or at the
 * copied files. init() pins the clock, so the dated folder is 2011-01-22 on any day. The folder
 * chooser is answered by a hook, and cleanup() takes both replacements away again.
 */
#include "common/RecordingOperation.h"
#include "common/TestDir.h"
#include "common/WindowHarness.h"
#include "core/Readiness.h"
#include "platform/Clock.h"
#include "shell/UGetFolderDialog.h"

#include <QPushButton>
#include <QTemporaryDir>

using namespace ReadinessHints;

// The second target on the page "Erweitert": its field and chooser, what it
// does to the light, what START hands over, and how it is kept.
class TestSecondTarget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Qt Test runs init() before each test function and data row. The expected folder name
        // 2011-01-22 in the start tests comes from this date, so the two must change together.
        Clock::setSource([] { return QDateTime(QDate(2011, 1, 22), QTime(14, 5, 9, 7)); });
    }
    void cleanup()
    {
        // Qt Test runs this after a failed test too. It matters for the dialog hook, which
        // captures locals of fieldColourAndChooser() by reference and must not outlive them.
        Clock::setSource({});
        setFolderDialogHook({});
    }

    void fieldColourAndChooser();
    void light_data();
    void light();
    void startHandsOverTheSameFolderUnderBoth_data();
    void startHandsOverTheSameFolderUnderBoth();
    void startCopiesToBoth();
    void storedValues_data();
    void storedValues();

private:
    // A card of two files, refreshed and checked: the light is green.
    static void prepare(WindowHarness& h, const TestDir& card, const QString& target)
    {
        h.open();
        QVERIFY(card.createFile(QStringLiteral("DCIM/a.jpg"), "a") &&
                card.createFile(QStringLiteral("DCIM/b.jpg"), "bb"));
        h.edit("edtQuelle")->setText(QDir::toNativeSeparators(card.path()));
        h.edit("edtZiel")->setText(QDir::toNativeSeparators(target));
        // The files are named a.jpg and b.jpg, so the upper-case JPG also relies on extensions
        // being matched without regard to case.
        h.edit("edtDateiendungen")->setText(QStringLiteral("JPG"));
        h.edit("edtZielordnerFormatierung")->setText(QStringLiteral("yyyy-mm-dd"));
        // The click comes last because the list is built from the fields and files set up above.
        // Starting from green, another light seen later in a test is due to the second target.
        QTest::mouseClick(h.widget("imgDateilisteAktualisieren"), Qt::LeftButton);
        QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGRUEN"));
    }
    static void useSecond(WindowHarness& h, const QString& folder)
    {
        h.edit("edtZweitesZiel")->setText(QDir::toNativeSeparators(folder));
        h.check("chkZweitesZiel")->click();
    }
};

void TestSecondTarget::fieldColourAndChooser()
{
    TestDir dir;
    QVERIFY(dir.createDir(QStringLiteral("Sicherung")));
    WindowHarness h;
    h.open();
    QLineEdit* field = h.edit("edtZweitesZiel");
    QVERIFY(!h.check("chkZweitesZiel")->isChecked());
    QCOMPARE(h.check("chkZweitesZiel")->text(),
             QStringLiteral("Zusätzlich auf ein zweites Ziel kopieren (Sicherung)"));
    QCOMPARE(h.child<QPushButton>("btnZweitesZielVerzeichnisWaehlen")->text(), QStringLiteral("..."));

    // fehlt is a name never created in the temporary folder, so the field shows the colour of a
    // missing folder.
    field->setText(dir.file(QStringLiteral("fehlt")));
    QCOMPARE(WindowHarness::textColour(field), Red);
    QString askedTitle;
    // Takes the place of the real dialog, which would wait for a user. The title is kept in a
    // local, because the check on it has to follow the click.
    setFolderDialogHook([&](int, const QString& title) {
        askedTitle = title;
        return dir.file(QStringLiteral("Sicherung"));
    });
    QTest::mouseClick(h.child<QPushButton>("btnZweitesZielVerzeichnisWaehlen"), Qt::LeftButton);
    QCOMPARE(askedTitle, QStringLiteral("Zweites Ziel-Verzeichnis auswählen"));
    QCOMPARE(field->text(), dir.file(QStringLiteral("Sicherung")));
    QCOMPARE(WindowHarness::textColour(field), Navy);
    // The target on the main page is not touched.
    QCOMPARE(h.edit("edtZiel")->text(), QString());

    // Cancelled: the field stays.
    setFolderDialogHook([](int, const QString&) { return QString(); });
    // An empty answer means the dialog was cancelled. If it were written to the field, the folder
    // picked a moment ago would be lost.
    QTest::mouseClick(h.child<QPushButton>("btnZweitesZielVerzeichnisWaehlen"), Qt::LeftButton);
    QCOMPARE(field->text(), dir.file(QStringLiteral("Sicherung")));
}

void TestSecondTarget::light_data()
{
    QTest::addColumn<bool>("used");
    QTest::addColumn<QString>("second"); // "missing", "same drive", "other drive"
    QTest::addColumn<QString>("light");
    QTest::addColumn<QString>("hint");

    QTest::addRow("off, missing") << false << "missing"
                                  << "imgAmpelGRUEN" << QString();
    QTest::addRow("on, missing") << true << "missing"
                                 << "imgAmpelROT" << SecondTargetMissing;
    // Yellow warns but does not block: light() expects START to be enabled here and disabled at
    // red alone.
    QTest::addRow("on, same drive") << true << "same drive"
                                    << "imgAmpelGELB" << SecondTargetSameDrive;
#ifndef Q_OS_WIN
    QTest::addRow("on, other drive") << true << "other drive"
                                     << "imgAmpelGRUEN" << QString();
#endif
}

void TestSecondTarget::light()
{
    QFETCH(bool, used);
    QFETCH(QString, second);
    QFETCH(QString, light);
    QFETCH(QString, hint);

    TestDir card, archive;
    QTemporaryDir other(QStringLiteral("/dev/shm/ordavo-test-XXXXXX"));
    if (second == QLatin1String("other drive") && !other.isValid())
        QSKIP("no /dev/shm here");
    QVERIFY(archive.createDir(QStringLiteral("Sicherung")));
    // The same-drive folder lies inside the main target, so both are on one drive. fehlt is not
    // created.
    const QString folder = second == QLatin1String("missing")      ? archive.file(QStringLiteral("fehlt"))
                           : second == QLatin1String("same drive") ? archive.file(QStringLiteral("Sicherung"))
                                                                   : other.path();
    WindowHarness h;
    prepare(h, card, archive.path());
    h.edit("edtZweitesZiel")->setText(QDir::toNativeSeparators(folder));
    if (used)
        h.check("chkZweitesZiel")->click();
    QCOMPARE(h.visibleLight(), light);
    if (light == QLatin1String("imgAmpelROT"))
        QCOMPARE(h.widget("imgAmpelROT")->toolTip(), hint);
    if (light == QLatin1String("imgAmpelGELB"))
        QCOMPARE(h.widget("imgAmpelGELB")->toolTip(), hint);
    QCOMPARE(h.widget("btnStart")->isEnabled(), light != QLatin1String("imgAmpelROT"));

    // Unchecking the option takes its condition away at once.
    if (used) {
        // The second click unticks the box while the field keeps its folder, so green here shows
        // that the light follows the box without a refresh of the list.
        h.check("chkZweitesZiel")->click();
        QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGRUEN"));
    }
}

void TestSecondTarget::startHandsOverTheSameFolderUnderBoth_data()
{
    QTest::addColumn<bool>("used");
    QTest::addColumn<QString>("secondEnd"); // how the second folder's text ends
    QTest::addRow("off") << false << QString();
    QTest::addRow("on") << true << QString();
    // Plainly joined, /b/ and /2011-01-22/ would give /b//2011-01-22/; this row expects the same
    // single separator as the row before.
    QTest::addRow("on, the folder ending in a separator") << true << QString(QDir::separator());
}

void TestSecondTarget::startHandsOverTheSameFolderUnderBoth()
{
    QFETCH(bool, used);
    QFETCH(QString, secondEnd);
    TestDir card, archive, backup;
    RecordingOperation recorder;
    WindowHarness h;
    prepare(h, card, archive.path());
    h.edit("edtZweitesZiel")->setText(QDir::toNativeSeparators(backup.path()) + secondEnd);
    if (used)
        h.check("chkZweitesZiel")->click();
    QTest::mouseClick(h.widget("btnStart"), Qt::LeftButton);

    QCOMPARE(recorder.requests.size(), 1);
    const FileOperationRequest& request = recorder.requests.first();
    const QString folder = QDir::toNativeSeparators(QStringLiteral("/2011-01-22/"));
    QCOMPARE(request.destinationDir, QDir::toNativeSeparators(archive.path()) + folder);
    // The field holds a folder in the off row as well, yet the request must carry an empty second
    // target: the box decides, not the text.
    QCOMPARE(request.secondDestinationDir,
             used ? QDir::toNativeSeparators(backup.path()) + folder : QString());
}

// The window's own transfer, end to end: both folders get every file.
void TestSecondTarget::startCopiesToBoth()
{
    TestDir card, archive, backup;
    WindowHarness h;
    prepare(h, card, archive.path());
    useSecond(h, backup.path());
    QTest::mouseClick(h.widget("btnStart"), Qt::LeftButton);
    for (const TestDir* target : {&archive, &backup}) {
        QDir folder(target->file(QStringLiteral("2011-01-22")));
        // Hidden files are listed too, so anything left over beside the two copies, such as a
        // hidden temporary file, would fail the comparison.
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), (QStringList{"a.jpg", "b.jpg"}));
        QFile copy(folder.filePath(QStringLiteral("b.jpg")));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("bb"));
    }
    QVERIFY(QFile::exists(card.file(QStringLiteral("DCIM/a.jpg"))));
}

void TestSecondTarget::storedValues_data()
{
    QTest::addColumn<QByteArray>("stored"); // beyond the six
    QTest::addColumn<bool>("shownChecked");
    QTest::addColumn<QString>("shownFolder");
    QTest::addColumn<QString>("typed"); // typed into the field before closing; empty: nothing
    QTest::addColumn<QString>("afterUse");
    QTest::addColumn<QString>("afterFolder");

    const QString missing = QStringLiteral("<missing>");
    // Opening and closing must not add the two keys to a file that lacks them.
    QTest::addRow("never stored, left alone")
        << QByteArray() << false << QString() << QString() << missing << missing;
    QTest::addRow("stored, shown and kept")
        << QByteArray("ZweitesZielVerwenden=1\nZweitesZiel=/media/sicherung\n") << true
        << QStringLiteral("/media/sicherung") << QString() << QStringLiteral("1")
        << QStringLiteral("/media/sicherung");
    // Only the typed folder is written. The box was not touched, so its key stays absent; the two
    // keys are kept independently of each other.
    QTest::addRow("a folder typed") << QByteArray() << false << QString() << QStringLiteral("/media/usb")
                                    << missing << QStringLiteral("/media/usb");
}

void TestSecondTarget::storedValues()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, shownChecked);
    QFETCH(QString, shownFolder);
    QFETCH(QString, typed);
    QFETCH(QString, afterUse);
    QFETCH(QString, afterFolder);

    WindowHarness h;
    h.writeConfig(
        "[General]\nQuelle=/q\nZiel=/z\nOriginaldateienLoeschen=0\n"
        "QuellaufwerkAutomatischBestimmen=0\nZuKopierendeDateiendungen=JPG\nZielordnerFormat=yyyy\n" +
        stored);
    h.open();
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(h.check("chkZweitesZiel")->isChecked(), shownChecked);
    QCOMPARE(h.edit("edtZweitesZiel")->text(), shownFolder);
    // A folder read at start is coloured as one typed.
    if (!shownFolder.isEmpty())
        QCOMPARE(WindowHarness::textColour(h.edit("edtZweitesZiel")), Red);
    if (!typed.isEmpty())
        h.edit("edtZweitesZiel")->setText(typed);
    // Closing writes the settings, so the saved values can be read only after it.
    QVERIFY(h.window->close());
    QCOMPARE(h.savedValue(QStringLiteral("ZweitesZielVerwenden")), afterUse);
    QCOMPARE(h.savedValue(QStringLiteral("ZweitesZiel")), afterFolder);
}

QTEST_MAIN(TestSecondTarget)
#include "test_second_target.moc"
