/*
 * Checks what the window does with its settings and input fields, mostly through the window
 * itself: a harness opens it on a config file, the test types or sets texts, then reads colours,
 * the light, tooltips and the saved file. Config and drive paths have to be set before open(),
 * because they are evaluated at the start, and saving is tested by closing. A second harness,
 * given the first one's file, stands for the next start. The drive choice runs on a fake mount
 * table, and a refused eject is fed in by calling the window's handler directly.
 */
#include "common/FakeMachine.h"
#include "common/TestDir.h"
#include "common/WindowHarness.h"
#include "core/Readiness.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace ReadinessHints;

class TestWindowCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstStart();
    void settingsSurviveCloseAndStart_data();
    void settingsSurviveCloseAndStart();
    void onlyOneChecksTheBox_data();
    void onlyOneChecksTheBox();
    void closeWritesAllSix();
    void typeErrorAtStartup();
    void refusedSaveIsReportedAndWindowCloses();
    void automaticDriveChoice();
    void automaticDriveChoiceWithoutDrive();
    void changeHandlerRunsOnlyOnChange();
    void fieldsColouredByFolder();
    void hintsFollowTheFields();
    void ejectRefusalIsToldInAMessage_data();
    void ejectRefusalIsToldInAMessage();
};

void TestWindowCore::firstStart()
{
    WindowHarness h;
    h.open();
    for (const char* name : {"edtQuelle", "edtZiel", "edtDateiendungen", "edtZielordnerFormatierung"})
        QCOMPARE(h.edit(name)->text(), QString());
    QVERIFY(!h.check("chkOriginaldateienLoeschen")->isChecked());
    QVERIFY(!h.check("chkQuelllaufwerkAutomatischBestimmen")->isChecked());
    // The three lights share the stage and one is visible, yet each has a tooltip of its own. The
    // hidden yellow one already names the blank pattern, so the hints can be checked independently
    // of which light shows.
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
    QCOMPARE(h.widget("imgAmpelROT")->toolTip(), NothingChecked);
    QCOMPARE(h.widget("imgAmpelGELB")->toolTip(), PatternBlank);
    QCOMPARE(h.widget("imgAmpelGRUEN")->toolTip(), QString());
    QVERIFY(!h.widget("btnStart")->isEnabled());
    QCOMPARE(h.label("lblAnzahlFormatierungszeichen")->text(), QStringLiteral("0"));
    QCOMPARE(WindowHarness::labelColour(h.label("lblAnzahlFormatierungszeichen")), Red);
    // No change handler ran, so the empty folder fields keep their navy.
    QCOMPARE(WindowHarness::textColour(h.edit("edtQuelle")), Navy);
    QCOMPARE(WindowHarness::textColour(h.edit("edtZiel")), Navy);
    QVERIFY(h.errors.isEmpty());
    // Opening alone must not create a config; closeWritesAllSix shows that closing does.
    QVERIFY(!h.configExists());
}

void TestWindowCore::settingsSurviveCloseAndStart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("boxes");
    QTest::addRow("plain") << QStringLiteral("/media/karte") << true;
    QTest::addRow("comma list") << QStringLiteral("JPG, BMP, MOV, AVI") << false;
    QTest::addRow("quotes and backslash") << QStringLiteral("'Ski' \"x\" a\\b") << true;
    QTest::addRow("ini specials") << QStringLiteral("a;b#c=d [e] @f") << false;
    QTest::addRow("non-Latin") << QStringLiteral("Фото/写真/Ärger") << true;
    QTest::addRow("blanks around") << QStringLiteral("  yyyy  ") << false;
    QTest::addRow("empty") << QString() << true;
}

void TestWindowCore::settingsSurviveCloseAndStart()
{
    QFETCH(QString, text);
    QFETCH(bool, boxes);
    WindowHarness h;
    h.open();
    // Appending the field's name gives the four fields different values, for example
    // "/media/karteedtQuelle", so that two settings swapped on saving or loading would be noticed.
    for (const char* name : {"edtQuelle", "edtZiel", "edtDateiendungen", "edtZielordnerFormatierung"})
        h.edit(name)->setText(text + QString::fromLatin1(name));
    h.check("chkOriginaldateienLoeschen")->setChecked(boxes);
    h.check("chkQuelllaufwerkAutomatischBestimmen")->setChecked(boxes);
    // Closing is what writes the settings, so the saved file can only be read after it.
    QVERIFY(h.window->close());

    // The next start reads what the file holds, not what QSettings cached.
    const QByteArray saved = h.savedConfig();
    // A harness of its own is a fresh window with its own config, while the first one is still
    // alive.
    WindowHarness next;
    next.writeConfig(saved);
    if (boxes)
        next.drivePaths = {}; // the automatic choice would replace the source; keep no drive
    // A mount table that cannot be read yields no drive, whatever is plugged into the machine
    // running the test.
    next.drivePaths.mountInfoPath = QStringLiteral("/nonexistent");
    next.open();
    for (const char* name : {"edtZiel", "edtDateiendungen", "edtZielordnerFormatierung"})
        QCOMPARE(next.edit(name)->text(), text + QString::fromLatin1(name));
    // With the boxes checked the automatic choice runs at the start, finds no drive and empties
    // the source, so the saved text cannot come back here. The other three fields are compared
    // above for both cases.
    QCOMPARE(next.edit("edtQuelle")->text(), boxes ? QString() : text + QStringLiteral("edtQuelle"));
    QCOMPARE(next.check("chkOriginaldateienLoeschen")->isChecked(), boxes);
    QCOMPARE(next.check("chkQuelllaufwerkAutomatischBestimmen")->isChecked(), boxes);
    QVERIFY(next.errors.isEmpty());
}

void TestWindowCore::onlyOneChecksTheBox_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("checked");
    // The exact text "1" checks the box. "01" and " 1" would pass as one if read as a number, and
    // "true" if read as a boolean; the rows make sure neither reading is used.
    QTest::addRow("1") << QByteArray("1") << true;
    QTest::addRow("0") << QByteArray("0") << false;
    QTest::addRow("true") << QByteArray("true") << false;
    // The quotes keep the blank, which the ini format would otherwise strip from the start of the
    // value.
    QTest::addRow("blank then 1") << QByteArray("\" 1\"") << false;
    QTest::addRow("01") << QByteArray("01") << false;
    QTest::addRow("empty") << QByteArray() << false;
}

void TestWindowCore::onlyOneChecksTheBox()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, checked);
    WindowHarness h;
    h.writeConfig("[General]\nOriginaldateienLoeschen=" + stored + "\n");
    h.open();
    QCOMPARE(h.check("chkOriginaldateienLoeschen")->isChecked(), checked);
}

// The window starts without a config, so the values found afterwards were written by the close:
// empty texts stay empty, and unchecked boxes are stored as "0" and not left out.
void TestWindowCore::closeWritesAllSix()
{
    WindowHarness h;
    h.open();
    QVERIFY(h.window->close());
    QCOMPARE(h.savedValue(QStringLiteral("Quelle")), QString());
    QCOMPARE(h.savedValue(QStringLiteral("Ziel")), QString());
    QCOMPARE(h.savedValue(QStringLiteral("OriginaldateienLoeschen")), QStringLiteral("0"));
    QCOMPARE(h.savedValue(QStringLiteral("QuellaufwerkAutomatischBestimmen")), QStringLiteral("0"));
    QCOMPARE(h.savedValue(QStringLiteral("ZuKopierendeDateiendungen")), QString());
    QCOMPARE(h.savedValue(QStringLiteral("ZielordnerFormat")), QString());
}

void TestWindowCore::typeErrorAtStartup()
{
    TestDir card;
    WindowHarness h;
    // Binary data where a text belongs.
    h.writeConfig("[General]\nQuelle=" + card.path().toUtf8() +
                  "\nZiel=/archiv\nOriginaldateienLoeschen=1\nQuellaufwerkAutomatischBestimmen=0\n"
                  "ZuKopierendeDateiendungen=@ByteArray(JPG)\nZielordnerFormat=yyyy\n");
    h.open();
    // Exactly one report, naming the key whose value has the wrong type.
    QCOMPARE(h.errors, QStringList{QStringLiteral("Ungültiger Datentyp für 'ZuKopierendeDateiendungen'")});
    // What was read before the failing value is there; nothing after it.
    QCOMPARE(h.edit("edtQuelle")->text(), card.path());
    QCOMPARE(h.edit("edtZiel")->text(), QStringLiteral("/archiv"));
    QVERIFY(h.check("chkOriginaldateienLoeschen")->isChecked());
    QCOMPARE(h.edit("edtDateiendungen")->text(), QString());
    QCOMPARE(h.edit("edtZielordnerFormatierung")->text(), QString());
    // The window goes on: the next change evaluates readiness again.
    QTest::keyClicks(h.edit("edtDateiendungen"), QStringLiteral("JPG"));
    // "JPG" alone cannot turn the light: the target "/archiv" is not an existing folder. That the
    // hint says so proves that readiness was worked out anew after the error.
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
    QCOMPARE(h.widget("imgAmpelROT")->toolTip(), TargetMissing);
}

void TestWindowCore::refusedSaveIsReportedAndWindowCloses()
{
    WindowHarness h;
    h.open();
    // Shown first, because a window that was never shown is not visible anyway and the last check
    // would prove nothing.
    h.window->show();
    QVERIFY(h.blockSettings());
    h.edit("edtQuelle")->setText(QStringLiteral("/media/karte"));
    QVERIFY(h.window->close());
    // The failure is reported for one key, and it must not keep the window open: a user whose
    // config cannot be written still has to get out.
    QCOMPARE(h.errors, QStringList{QStringLiteral("Fehler beim Setzen der Daten für 'Quelle'")});
    QVERIFY(!h.window->isVisible());
}

void TestWindowCore::automaticDriveChoice()
{
#ifdef Q_OS_WIN
    QSKIP("Linux only (a fake mount table and sysfs; drive letters are tested by test_windows_core)");
#endif
    TestDir stick;
    TestDir archive;
    FakeMachine machine;
    // The partition and the mount below are tied together by the device number 8:17, and the
    // partition belongs to the disk by the name sdb. A mismatch in either would leave the stick
    // unfound.
    machine.addDisk(QStringLiteral("sdb"), QStringLiteral("8:16"), true);
    machine.addPartition(QStringLiteral("sdb"), QStringLiteral("sdb1"), QStringLiteral("8:17"));
    machine.setMounts({FakeMachine::mount(30, QStringLiteral("8:17"), stick.path(), QStringLiteral("vfat"))});

    WindowHarness h;
    // The choice is made while the window opens, so the fake paths have to be in place before
    // that.
    h.drivePaths = {machine.mountInfo(), machine.sysfs()};
    // The stored source is a folder that must not survive: the mount point of the stick takes its
    // place.
    h.writeConfig(
        "[General]\nQuelle=/old/source\nZiel=" + archive.path().toUtf8() +
        "\nQuellaufwerkAutomatischBestimmen=1\nZuKopierendeDateiendungen=JPG\nZielordnerFormat=yyyy\n");
    h.open();
    // The mount point is entered with a closing slash, which the mount table does not have.
    QCOMPARE(h.edit("edtQuelle")->text(), stick.path() + u'/');
    QCOMPARE(WindowHarness::textColour(h.edit("edtQuelle")), Navy);
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGELB"));
    QCOMPARE(h.widget("imgAmpelGELB")->toolTip(), NotRefreshed);
    // Yellow warns but does not block: START is enabled although the file list was not refreshed.
    QVERIFY(h.widget("btnStart")->isEnabled());
}

// The stored source is an existing folder, yet the option outranks it: with no drive found the
// field is emptied. Unlike the untouched empty field in firstStart it turns red.
void TestWindowCore::automaticDriveChoiceWithoutDrive()
{
    TestDir source;
    WindowHarness h;
    h.writeConfig("[General]\nQuelle=" + source.path().toUtf8() + "\nQuellaufwerkAutomatischBestimmen=1\n");
    h.open();
    QCOMPARE(h.edit("edtQuelle")->text(), QString());
    QCOMPARE(WindowHarness::textColour(h.edit("edtQuelle")), Red);
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
    QVERIFY(h.window->close());
    // The emptied source replaces the stored one on closing, while the option itself stays on for
    // the next start.
    QCOMPARE(h.savedValue(QStringLiteral("Quelle")), QString());
    QCOMPARE(h.savedValue(QStringLiteral("QuellaufwerkAutomatischBestimmen")), QStringLiteral("1"));
}

void TestWindowCore::changeHandlerRunsOnlyOnChange()
{
    TestDir folder;
    WindowHarness h;
    h.open();
    QLineEdit* source = h.edit("edtQuelle");
    // QLineEdit sends textChanged only when the text really differs. The counts run 1 for the
    // folder, still 1 for the same folder again, 2 for emptying and 3 for the typed letter.
    QSignalSpy changes(source, &QLineEdit::textChanged);
    source->setText(folder.path());
    source->setText(folder.path());
    QCOMPARE(changes.count(), 1);
    // A change handler that did not run leaves a stale colour: prove it ran once
    // for the change and not for the repeated write.
    h.window->findChild<QLineEdit*>(QStringLiteral("edtQuelle"))->setText(QString());
    QCOMPARE(changes.count(), 2);
    QTest::keyClicks(source, QStringLiteral("x"));
    QCOMPARE(changes.count(), 3);
}

void TestWindowCore::fieldsColouredByFolder()
{
    TestDir folder;
    QVERIFY(folder.createFile(QStringLiteral("a-file.jpg")));
    WindowHarness h;
    h.open();
    // Both fields follow one rule: an existing folder is navy, with or without a closing slash,
    // while the path of a file and a missing path are red.
    for (const char* name : {"edtQuelle", "edtZiel"}) {
        QLineEdit* field = h.edit(name);
        field->setText(folder.path());
        QCOMPARE(WindowHarness::textColour(field), Navy);
        field->setText(folder.file(QStringLiteral("a-file.jpg")));
        QCOMPARE(WindowHarness::textColour(field), Red);
        field->setText(folder.path() + QStringLiteral("/"));
        QCOMPARE(WindowHarness::textColour(field), Navy);
        field->setText(folder.path() + QStringLiteral("/missing"));
        QCOMPARE(WindowHarness::textColour(field), Red);
        // Colouring is the whole reaction; a wrong path stays in the field for the user to
        // correct.
        QCOMPARE(field->text(), folder.path() + QStringLiteral("/missing"));
    }
}

void TestWindowCore::hintsFollowTheFields()
{
    TestDir source;
    TestDir target;
    WindowHarness h;
    h.open();
    QTest::keyClicks(h.edit("edtQuelle"), QStringLiteral("/nope"));
    QTest::keyClicks(h.edit("edtZiel"), QStringLiteral("/gone"));
    QTest::keyClicks(h.edit("edtDateiendungen"), QStringLiteral("JPG"));
    // Source and target are both missing at this point, and the tooltip names the target.
    QCOMPARE(h.widget("imgAmpelROT")->toolTip(), TargetMissing);
    // Blanks alone count as no extension. The folders are still missing, so this also shows that
    // the hint about extensions outranks theirs.
    h.edit("edtDateiendungen")->setText(QStringLiteral("   "));
    QCOMPARE(h.widget("imgAmpelROT")->toolTip(), NoExtensions);

    h.edit("edtQuelle")->setText(source.path());
    h.edit("edtZiel")->setText(target.path());
    h.edit("edtDateiendungen")->setText(QStringLiteral("JPG"));
    // Red gone, two yellow conditions: the later one tells.
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGELB"));
    QCOMPARE(h.widget("imgAmpelGELB")->toolTip(), NotRefreshed);
    QVERIFY(h.widget("btnStart")->isEnabled());
    // The pattern is still empty, so its character count stays red without making the light red.
    QCOMPARE(WindowHarness::labelColour(h.label("lblAnzahlFormatierungszeichen")), Red);
}

void TestWindowCore::ejectRefusalIsToldInAMessage_data()
{
    QTest::addColumn<QString>("reason"); // as the system's ejector tells it
    QTest::addRow("UDisks2") << QStringLiteral("das Laufwerk wird noch benutzt");
    // Windows' own texts end with a full stop.
    QTest::addRow("Windows system text") << QStringLiteral("das Laufwerk wird noch benutzt.\r\n");
}

// A card that stays in the system after "Karte danach auswerfen" is told in
// a message the user must answer: pulled now, it may lose data.
void TestWindowCore::ejectRefusalIsToldInAMessage()
{
    QFETCH(QString, reason);
    WindowHarness h;
    h.open();
    const QString before = h.edit("edtQuelle")->text();
    QStringList seen;
    QTimer closer;
    closer.setInterval(20);
    // The box is modal, so CardEjected returns only after this timer has answered it. The list is
    // complete when the next line compares it.
    connect(&closer, &QTimer::timeout, [&seen] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (box && box->isVisible()) {
                seen.append(box->objectName() + QStringLiteral(": ") + box->text());
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
    closer.start();
    h.window->CardEjected(QStringLiteral("E:\\"), reason);
    // Both rows expect the same sentence. The Windows reason brings its own full stop and line
    // break, which have to be cut off before the message adds ". Bitte", or the user would read
    // two stops with a break between them.
    QCOMPARE(seen,
             QStringList{QStringLiteral("msgKarteNichtAusgeworfen: Karte konnte nicht ausgeworfen werden: "
                                        "das Laufwerk wird noch benutzt. Bitte vor dem Herausziehen im "
                                        "Dateimanager auswerfen.")});
    // A card that could not be ejected is still there, so the source keeps its text, and the
    // refusal does not count as an error of the program.
    QCOMPARE(h.edit("edtQuelle")->text(), before);
    QCOMPARE(h.errors, QStringList{});
}

QTEST_MAIN(TestWindowCore)
#include "test_window_core.moc"
