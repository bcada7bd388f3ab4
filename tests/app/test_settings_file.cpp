/*
 * Writes settings files by hand, opens the window on them, and compares the fields, the error
 * messages and, after closing, the file itself. The window reads the file on opening and writes it
 * on closing, so the contents must be in place before open() and are compared after close(). The
 * main table goes through that cycle twice, to show that the file settles after the first close.
 * The other tests cover foreign files, a value changed after a read error, and very long texts.
 */
#include "common/WindowHarness.h"

#include <QScopeGuard>

// The settings file as people leave it: edited by hand, beside other files,
// with values the program never writes. What the window shows, and what the
// file holds after the window has closed.
class TestSettingsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handEditedFile_data();
    void handEditedFile();
    void foreignFilesAreIgnored();
    void unreadValueWrittenOnceChanged();
    void fieldsTakeAnyLength();

private:
    // Reads the bytes without a settings parser, so that comments, key order, quoting and sections
    // take part in the comparison. A file that cannot be opened yields a text that no expected
    // content equals, unlike an empty result.
    static QByteArray rawFile(const WindowHarness& h)
    {
        QFile file(h.configFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
    }
};

namespace {
// The order is that of the fields columns: index 2, edtDateiendungen, is compared with the third
// text of a row.
const char* const Fields[] = {"edtQuelle", "edtZiel", "edtDateiendungen", "edtZielordnerFormatierung"};
// Position i belongs to character i of the boxes columns: 10 means chkOriginaldateienLoeschen
// ticked and the other box unticked.
const char* const Boxes[] = {"chkOriginaldateienLoeschen", "chkQuelllaufwerkAutomatischBestimmen"};
const QByteArray Rest = "OriginaldateienLoeschen=1\nQuellaufwerkAutomatischBestimmen=0\n";
} // namespace

// Each row gives a file, what the first opening shows, the bytes after closing, and what the
// second opening shows. In the row with a binary value the reading stops at Ziel, so the boxes
// show 00 although the file says 1 and 0; after the close Ziel is empty but readable, and the next
// start shows 10.
void TestSettingsFile::handEditedFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("fields"); // the four field texts
    QTest::addColumn<QString>("boxes");      // the two check marks as "1"/"0"
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QByteArray>("afterClose");
    // What the next start shows; it reports nothing and leaves the file as is.
    QTest::addColumn<QStringList>("fieldsAgain");
    QTest::addColumn<QString>("boxesAgain");

    const QByteArray commented =
        "# von Hand angelegt\n[General]\n; Quelle ist die Karte\nQuelle=/media/karte\n"
        "Ziel=/archiv\n" +
        Rest + "ZuKopierendeDateiendungen=JPG\nZielordnerFormat=yyyy-mm-dd\n";
    QTest::addRow("comment lines") << commented << QStringList{"/media/karte", "/archiv", "JPG", "yyyy-mm-dd"}
                                   << QStringLiteral("10") << QStringList{} << commented
                                   << QStringList{"/media/karte", "/archiv", "JPG", "yyyy-mm-dd"}
                                   << QStringLiteral("10");

    // Without quotes the comma splits the value into a list. The field shows the parts joined as
    // JPG, CR2, and closing writes them as one quoted text, which the second start reads
    // unchanged.
    QTest::addRow("unquoted list")
        << QByteArray("[General]\nQuelle=/q\nZiel=/z\n" + Rest +
                      "ZuKopierendeDateiendungen=JPG, CR2\nZielordnerFormat=yyyy\n")
        << QStringList{"/q", "/z", "JPG, CR2", "yyyy"} << QStringLiteral("10") << QStringList{}
        << QByteArray("[General]\nQuelle=/q\nZiel=/z\n" + Rest +
                      "ZuKopierendeDateiendungen=\"JPG, CR2\"\nZielordnerFormat=yyyy\n")
        << QStringList{"/q", "/z", "JPG, CR2", "yyyy"} << QStringLiteral("10");

    // Nothing after the failing value is read, and nothing that was not read
    // is overwritten with the empty fields; the failing value is written from
    // its field, so the next start reads every value.
    QTest::addRow("binary value in the middle")
        << QByteArray("[General]\nQuelle=/q\nZiel=@ByteArray(/z)\n" + Rest +
                      "ZuKopierendeDateiendungen=JPG\nZielordnerFormat=yyyy\n")
        << QStringList{"/q", "", "", ""} << QStringLiteral("00")
        << QStringList{"Ungültiger Datentyp für 'Ziel'"}
        << QByteArray("[General]\nQuelle=/q\nZiel=\n" + Rest +
                      "ZuKopierendeDateiendungen=JPG\nZielordnerFormat=yyyy\n")
        << QStringList{"/q", "", "JPG", "yyyy"} << QStringLiteral("10");

    // The failing value comes last, so everything before it has been read and the boxes show 10 at
    // once. Closing replaces the unusable value with the empty field.
    QTest::addRow("number as the last value")
        << QByteArray(
               "[General]\nQuelle=/q\nZiel=/z\n" + Rest +
               "ZuKopierendeDateiendungen=JPG\nZielordnerFormat=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n")
        << QStringList{"/q", "/z", "JPG", ""} << QStringLiteral("10")
        << QStringList{"Ungültiger Datentyp für 'ZielordnerFormat'"}
        << QByteArray("[General]\nQuelle=/q\nZiel=/z\n" + Rest +
                      "ZuKopierendeDateiendungen=JPG\nZielordnerFormat=\n")
        << QStringList{"/q", "/z", "JPG", ""} << QStringLiteral("10");

    // The text ends at the NUL, with no error reported, and the shortened /media is what gets
    // saved. As the reading reached the end, the four absent keys are added with the values the
    // window shows.
    QTest::addRow("NUL inside a value")
        << QByteArray("[General]\nQuelle=@String(/media\\0karte)\nZiel=/z\n")
        << QStringList{"/media", "/z", "", ""} << QStringLiteral("00") << QStringList{}
        << QByteArray("[General]\nQuelle=/media\nZiel=/z\nOriginaldateienLoeschen=0\n"
                      "QuellaufwerkAutomatischBestimmen=0\nZuKopierendeDateiendungen=\nZielordnerFormat=\n")
        << QStringList{"/media", "/z", "", ""} << QStringLiteral("00");

    const QByteArray longText(50000, 'y');
    const QByteArray longFile = "[General]\nQuelle=/q\nZiel=/z\n" + Rest +
                                "ZuKopierendeDateiendungen=JPG\nZielordnerFormat=" + longText + '\n';
    QTest::addRow("very long value") << longFile
                                     << QStringList{"/q", "/z", "JPG", QString::fromLatin1(longText)}
                                     << QStringLiteral("10") << QStringList{} << longFile
                                     << QStringList{"/q", "/z", "JPG", QString::fromLatin1(longText)}
                                     << QStringLiteral("10");

    // Lines ahead of the first section count as General. New keys join them there without a
    // header, and Ziel under Fenster is neither shown nor changed.
    QTest::addRow("lines before the section, other sections")
        << QByteArray("Quelle=/q\n[Fenster]\nZiel=/nicht\n") << QStringList{"/q", "", "", ""}
        << QStringLiteral("00") << QStringList{}
        << QByteArray("Quelle=/q\nZiel=\nOriginaldateienLoeschen=0\nQuellaufwerkAutomatischBestimmen=0\n"
                      "ZuKopierendeDateiendungen=\nZielordnerFormat=\n[Fenster]\nZiel=/nicht\n")
        << QStringList{"/q", "", "", ""} << QStringLiteral("00");
}

void TestSettingsFile::handEditedFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, fields);
    QFETCH(QString, boxes);
    QFETCH(QStringList, errors);
    QFETCH(QByteArray, afterClose);
    QFETCH(QStringList, fieldsAgain);
    QFETCH(QString, boxesAgain);

    WindowHarness h;
    h.writeConfig(file);
    h.open();
    QCOMPARE(h.errors, errors);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(h.edit(Fields[i])->text(), fields.at(i));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(h.check(Boxes[i])->isChecked(), boxes.at(i) == u'1');

    h.errors.clear();
    QVERIFY(h.window->close());
    QCOMPARE(h.errors, QStringList{});
    QCOMPARE(rawFile(h), afterClose);

    h.open();
    QCOMPARE(h.errors, QStringList{});
    for (int i = 0; i < 4; ++i)
        QCOMPARE(h.edit(Fields[i])->text(), fieldsAgain.at(i));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(h.check(Boxes[i])->isChecked(), boxesAgain.at(i) == u'1');
    QVERIFY(h.window->close());
    QCOMPARE(h.errors, QStringList{});
    QCOMPARE(rawFile(h), afterClose);
}

void TestSettingsFile::foreignFilesAreIgnored()
{
    // The organisation-wide Tamsel.conf beside the program's folder and the
    // system's configuration folders may switch on "delete originals"; only
    // Ordavo.conf counts, and only it is written.
    WindowHarness h;
    const QByteArray foreign = "[General]\nQuelle=/fremd\nZiel=/fremd\nOriginaldateienLoeschen=1\n"
                               "ZuKopierendeDateiendungen=EXE\nZielordnerFormat=fremd\n";
    QTemporaryDir system;
    QVERIFY(QDir().mkpath(system.path() + QStringLiteral("/Tamsel")));
    const QStringList foreignFiles{h.configRoot() + QStringLiteral("/Tamsel.conf"),
                                   system.path() + QStringLiteral("/Tamsel.conf"),
                                   system.path() + QStringLiteral("/Ordavo.conf"),
                                   system.path() + QStringLiteral("/Tamsel/Ordavo.conf")};
    for (const QString& path : foreignFiles) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(foreign);
    }
    // Remembered for the guard below, which also restores the variable when a check fails and
    // returns early; later tests would otherwise look in a deleted folder.
    const QByteArray configDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_DIRS", configDirs); });

    // The own file sets Quelle alone. A lookup that fell back to a foreign file would show /fremd,
    // EXE or fremd in the other fields and tick the delete box.
    h.writeConfig("[General]\nQuelle=/q\n");
    h.open();
    QCOMPARE(h.edit("edtQuelle")->text(), QStringLiteral("/q"));
    for (const char* field : {"edtZiel", "edtDateiendungen", "edtZielordnerFormatierung"})
        QCOMPARE(h.edit(field)->text(), QString());
    QVERIFY(!h.check("chkOriginaldateienLoeschen")->isChecked());
    QVERIFY(h.window->close());
    // The key was absent and is now written as 0, the window's own state, not the 1 of the foreign
    // files.
    QCOMPARE(h.savedValue(QStringLiteral("OriginaldateienLoeschen")), QStringLiteral("0"));
    for (const QString& path : foreignFiles) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), foreign);
    }
    QVERIFY(h.errors.isEmpty());
}

void TestSettingsFile::unreadValueWrittenOnceChanged()
{
    // After a type error the user may set the field again; that text is saved.
    WindowHarness h;
    h.writeConfig("[General]\nQuelle=/q\nZiel=@ByteArray(/z)\nZuKopierendeDateiendungen=JPG\n");
    h.open();
    QCOMPARE(h.errors, QStringList{QStringLiteral("Ungültiger Datentyp für 'Ziel'")});
    QTest::keyClicks(h.edit("edtZiel"), QStringLiteral("/archiv"));
    h.check("chkQuelllaufwerkAutomatischBestimmen")->setChecked(true);
    QVERIFY(h.window->close());
    // Reading stopped at Ziel, so the JPG already in the file survives an empty field. Ziel and
    // the ticked box are written because they were changed; OriginaldateienLoeschen and
    // ZielordnerFormat were neither read nor changed and stay absent.
    QCOMPARE(rawFile(h), QByteArray("[General]\nQuelle=/q\nZiel=/archiv\nZuKopierendeDateiendungen=JPG\n"
                                    "QuellaufwerkAutomatischBestimmen=1\n"));
}

void TestSettingsFile::fieldsTakeAnyLength()
{
    // Typed or chosen text beyond QLineEdit's default limit is kept whole.
    WindowHarness h;
    h.open();
    // The text has 7 + 70000 = 70007 characters, above the default limit of 32767.
    const QString text = QStringLiteral("/media/") + QString(70000, u'k');
    for (const char* field : Fields)
        h.edit(field)->setText(text);
    for (const char* field : Fields)
        QCOMPARE(h.edit(field)->text().size(), text.size());
    QVERIFY(h.window->close());
    for (const char* name : {"Quelle", "Ziel", "ZuKopierendeDateiendungen", "ZielordnerFormat"})
        QCOMPARE(h.savedValue(QString::fromLatin1(name)), text);
}

QTEST_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
