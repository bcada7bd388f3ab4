// The option "Ordner nach Aufnahmedatum benennen": kept beside the six, and
// START with it on files each photo under the day it was taken.
#include "common/TestDir.h"
#include "common/WindowHarness.h"
#include "metadata/MediaFixtures.h"
#include "platform/Clock.h"

#include <QTabWidget>

using namespace MediaFixtures;

namespace {

// Ends in a newline, so a row can append the seventh key as a line of its own. Used unchanged, it
// is a settings file in which that key is missing.
const QByteArray Six =
    "[General]\nQuelle=/q\nZiel=/z\nOriginaldateienLoeschen=0\n"
    "QuellaufwerkAutomatischBestimmen=0\nZuKopierendeDateiendungen=JPG\nZielordnerFormat=yyyy\n";

QDateTime local(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

} // namespace

class TestCaptureDateOption : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The fixed day, 2026-12-14, differs from the capture and file dates used below, so a
        // folder named from the moment of the transfer would stand out.
        Clock::setSource([] { return QDateTime(QDate(2026, 12, 14), QTime(14, 5, 9, 7)); });
    }
    // QtTest runs this after a failed test too, so the fixed time does not reach the next one.
    void cleanup() { Clock::setSource({}); }

    void stored_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("click");
        // What savedValue must give once the window is closed. The first row expects "<missing>":
        // an option that was absent and left off is not added to the file.
        QTest::addColumn<QString>("afterClose");

        QTest::addRow("not stored, left off") << Six << false << false << "<missing>";
        QTest::addRow("not stored, checked") << Six << false << true << "1";
        QTest::addRow("stored on") << QByteArray(Six + "OrdnerNachAufnahmedatum=1\n") << true << false << "1";
        // click toggles: the box starts checked, one click clears it, and "0" must then be written
        // over the stored 1.
        QTest::addRow("stored on, switched off")
            << QByteArray(Six + "OrdnerNachAufnahmedatum=1\n") << true << true << "0";
        // "ja" is read as off, yet the key is present, so closing replaces it with "0" instead of
        // leaving it out.
        QTest::addRow("other text is off")
            << QByteArray(Six + "OrdnerNachAufnahmedatum=ja\n") << false << false << "0";
    }

    void stored()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, shown);
        QFETCH(bool, click);
        QFETCH(QString, afterClose);
        WindowHarness h;
        h.writeConfig(file);
        h.open();
        QCheckBox* box = h.check("chkOrdnerNachAufnahmedatum");
        QCOMPARE(box->text(),
                 QStringLiteral("Ordner nach Aufnahmedatum benennen (statt nach dem Zeitpunkt der "
                                "Übertragung)"));
        QVERIFY(h.widget("tbcErweitert")->isAncestorOf(box));
        QCOMPARE(box->isChecked(), shown);
        if (click)
            box->click();
        // The file is compared after the close has been accepted, since that is when the setting
        // has to be in it.
        QVERIFY(h.window->close());
        QCOMPARE(h.savedValue(QStringLiteral("OrdnerNachAufnahmedatum")), afterClose);
    }

    // Photos from both sides of midnight and a file without a date: three
    // folders, none named from now; the preview still shows now.
    void startFillsAFolderPerDay()
    {
        // Both dated photos carry this first date as well. No folder 2024-05-17 is expected, so
        // the second date passed to photo() must decide.
        const QByteArray date = "2024:05:17 21:14:03";
        TestDir card;
        TestDir archive;
        // The time of the dated files themselves. A folder 2026-03-01 would mean that it was
        // preferred to the date inside the photo. IMG_0003 has no date inside, and its file time
        // gives 2024-06-15.
        const QDateTime changed = local(2026, 3, 1, 9, 0, 0);
        QVERIFY(card.createFile(QStringLiteral("DCIM/100/IMG_0001.JPG"),
                                photo("original.jpg", date, "2024:12:31 23:59:59"), changed));
        QVERIFY(card.createFile(QStringLiteral("DCIM/100/IMG_0002.JPG"),
                                photo("original.jpg", date, "2025:01:01 00:00:00"), changed));
        QVERIFY(card.createFile(QStringLiteral("DCIM/100/IMG_0003.JPG"), photo("no-date.jpg"),
                                local(2024, 6, 15, 12, 0, 0)));

        WindowHarness h;
        h.open();
        h.check("chkOrdnerNachAufnahmedatum")->setChecked(true);
        h.edit("edtQuelle")->setText(QDir::toNativeSeparators(card.path()));
        h.edit("edtZiel")->setText(QDir::toNativeSeparators(archive.path()));
        h.edit("edtDateiendungen")->setText(QStringLiteral("JPG"));
        // "mm" has to mean the month here: the preview reads 2026-12-14, while the minute of the
        // fixed clock would give 2026-05-14.
        h.edit("edtZielordnerFormatierung")->setText(QStringLiteral("yyyy-mm-dd"));
        QCOMPARE(h.label("lblFormatVorschau")->text(), QStringLiteral("2026-12-14"));
        QTest::mouseClick(h.widget("imgDateilisteAktualisieren"), Qt::LeftButton);
        QVERIFY(h.widget("btnStart")->isEnabled());
        QTest::mouseClick(h.widget("btnStart"), Qt::LeftButton);

        QVERIFY(h.errors.isEmpty());
        // Compares the whole sorted listing, so one folder too many fails as well as one missing.
        QCOMPARE(QDir(archive.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"2024-06-15", "2024-12-31", "2025-01-01"}));
        QVERIFY(QFileInfo::exists(archive.file(QStringLiteral("2024-12-31/IMG_0001.JPG"))));
        QVERIFY(QFileInfo::exists(archive.file(QStringLiteral("2025-01-01/IMG_0002.JPG"))));
        QVERIFY(QFileInfo::exists(archive.file(QStringLiteral("2024-06-15/IMG_0003.JPG"))));
    }
};

QTEST_MAIN(TestCaptureDateOption)
#include "test_capture_date_option.moc"
