/*
 * Runs whole imports in the real window, from a temporary card folder into a temporary archive,
 * and checks what the list and the disk show afterwards. init() pins the clock and points
 * XDG_DATA_HOME at a folder of the test's own, so that the import record lands there, and
 * cleanup() empties it before the next data row. cardAgain() imports three files, changes one
 * thing as its row says, refreshes and compares the check marks. The other test leaves the option
 * alone and lists every file that the import and the closing of the window have left behind.
 */
#include "common/TestDir.h"
#include "common/WindowHarness.h"
#include "discovery/FileListModel.h"
#include "history/ImportRecord.h"
#include "platform/Clock.h"

#include <QDirIterator>
#include <QGroupBox>
#include <QScopeGuard>

// "Bereits übernommene Dateien nicht wieder anhaken": a card imported, then
// refreshed again, as the user sees it in the list.
class TestImportedFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void cardAgain_data();
    void cardAgain();
    void optionsOffWriteNothingOfTheirOwn();

private:
    // One folder for the whole run; cleanup() empties it, so no row sees the record of the row
    // before.
    QTemporaryDir m_data;
    QByteArray m_savedDataHome;
};

namespace {

// Months before the pinned clock, so a date taken from the file and one taken from the import
// cannot be mixed up.
const QDateTime Taken(QDate(2026, 7, 4), QTime(14, 30, 2));
const QStringList Names{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};

// The files differ in name, size and time: 100, 101 and 102 bytes, each a minute after the one
// before. Stops with false at the first file that cannot be written.
bool makeCard(const TestDir& card)
{
    for (int i = 0; i < Names.size(); ++i) {
        if (!card.createFile(QStringLiteral("DCIM/100CANON/") + Names[i], QByteArray(100 + i, char('a' + i)),
                             Taken.addSecs(60 * i)))
            return false;
    }
    return true;
}

// Callers read the list right after the click, so the search has to be finished when the click
// returns.
void refresh(WindowHarness& h)
{
    QTest::mouseClick(h.widget("imgDateilisteAktualisieren"), Qt::LeftButton);
}

// Everything under a folder, files only, relative to it.
QStringList filesUnder(const QString& root)
{
    QStringList found;
    // Hidden and system files are included, so that a stray file of that kind shows up in the
    // comparisons too.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order, and callers compare whole lists.
    found.sort();
    return found;
}

} // namespace

void TestImportedFiles::init()
{
    Clock::setSource([] { return QDateTime(QDate(2026, 12, 14), QTime(9, 0)); });
    m_savedDataHome = qgetenv("XDG_DATA_HOME");
    // Has to be set before a window opens or the record's path is asked for, since both come from
    // the environment.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
}

void TestImportedFiles::cleanup()
{
    Clock::setSource({});
    // A variable that was not set before comes back empty, which counts as not set under the XDG
    // rules.
    qputenv("XDG_DATA_HOME", m_savedDataHome);
    QDir(m_data.path()).removeRecursively();
    // removeRecursively() deletes the folder itself as well, and m_data goes on naming the same
    // path.
    QDir().mkpath(m_data.path());
}

void TestImportedFiles::cardAgain_data()
{
    QTest::addColumn<QString>("change");  // what happens between the import and the next refresh
    QTest::addColumn<QString>("checked"); // the three entries after the refresh, "1" checked

    QTest::addRow("the same card again") << ""
                                         << "000";
    // Only the third file has a name the record does not know, so only that one is checked.
    QTest::addRow("one file renamed") << "rename"
                                      << "001";
    QTest::addRow("same name, other size") << "resize"
                                           << "010";
    QTest::addRow("times an hour later (FAT read in another time zone)") << "hour"
                                                                         << "000";
    // An unreadable record counts as none: all three files are new again, and no error is
    // reported.
    QTest::addRow("record damaged") << "damage"
                                    << "111";
    QTest::addRow("record gone") << "remove"
                                 << "111";
    // The record is still there in this row, but it is not applied.
    QTest::addRow("option switched off") << "off"
                                         << "111";
}

void TestImportedFiles::cardAgain()
{
    QFETCH(QString, change);
    QFETCH(QString, checked);

    TestDir card;
    QTemporaryDir archive;
    QVERIFY(makeCard(card));
    WindowHarness h;
    h.open();
    // Set before the import, because the record is written only when the option is on.
    h.check("chkBereitsUebernommeneAbwaehlen")->setChecked(true);
    h.edit("edtQuelle")->setText(card.path());
    h.edit("edtZiel")->setText(archive.path());
    h.edit("edtDateiendungen")->setText(QStringLiteral("JPG"));
    h.edit("edtZielordnerFormatierung")->setText(QStringLiteral("yyyy-mm-dd"));
    refresh(h);
    FileListModel* list = h.window->fileListModel();
    QCOMPARE(list->checkedCount(), 3);
    QTest::mouseClick(h.widget("btnStart"), Qt::LeftButton);
    QCOMPARE(filesUnder(archive.path()).size(), 3);
    const QString record = ImportRecord::defaultPath();
    QVERIFY(QFile::exists(record));

    const QString folder = card.file(QStringLiteral("DCIM/100CANON/"));
    if (change == QLatin1String("rename")) {
        QVERIFY(QFile::rename(folder + Names[2], folder + QStringLiteral("IMG_0004.JPG")));
    } else if (change == QLatin1String("resize")) {
        // The time stays that of the first card, so the size, 500 bytes instead of 101, is the
        // only thing the record can tell it by.
        QVERIFY(card.createFile(QStringLiteral("DCIM/100CANON/") + Names[1], QByteArray(500, 'x'),
                                Taken.addSecs(60)));
    } else if (change == QLatin1String("hour")) {
        for (int i = 0; i < Names.size(); ++i) {
            QFile file(folder + Names[i]);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Counts from the original time, so each file moves by exactly one hour and keeps its
            // name and size.
            QVERIFY(file.setFileTime(Taken.addSecs(60 * i + 3600), QFileDevice::FileModificationTime));
        }
    } else if (change == QLatin1String("damage")) {
        QFile file(record);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The name of a real file stands among the broken bytes; that alone must not make it count
        // as imported.
        static const char damaged[] = "\x01\x02 nicht lesbar\t\t\nIMG_0001.JPG\n\xff\xfe";
        // Without the closing zero that the compiler adds to the array.
        file.write(damaged, sizeof damaged - 1);
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(record));
    } else if (change == QLatin1String("off")) {
        h.check("chkBereitsUebernommeneAbwaehlen")->setChecked(false);
    }

    // Leaves only the messages of the second refresh to be checked.
    h.errors.clear();
    refresh(h);
    QCOMPARE(h.errors, QStringList{});
    // Every file found stays in the list and counts in the caption.
    QCOMPARE(list->count(), 3);
    QCOMPARE(h.child<QGroupBox>("grpbVorhandeneDateien")->title(), QStringLiteral("vorhandene Dateien (3):"));
    QString shown;
    // Reads the marks in list order, which the expected strings take to be the order of the names;
    // IMG_0004.JPG thus still stands last.
    for (qsizetype row = 0; row < list->count(); ++row) {
        shown += list->isChecked(row) ? u'1' : u'0';
        const QModelIndex index = list->index(int(row));
        // Set apart and checked exclude each other in every row, also when the option is off and
        // nothing is set apart.
        QCOMPARE(list->data(index, FileListModel::IsSetApartRole).toBool(), !list->isChecked(row));
        QCOMPARE(list->data(index, Qt::ToolTipRole).toString(),
                 list->isChecked(row) ? QString() : QStringLiteral("bereits übernommen am 14.12.2026"));
    }
    QCOMPARE(shown, checked);
    // START follows the check marks as always.
    QCOMPARE(h.widget("btnStart")->isEnabled(), checked.contains(u'1'));

    // A file set apart can be checked again.
    if (checked.startsWith(u'0')) {
        // The mark is only a suggestion: one file checked by hand is enough to enable START again.
        list->setData(list->index(0), Qt::Checked, Qt::CheckStateRole);
        QVERIFY(list->isChecked(0));
        QVERIFY(h.widget("btnStart")->isEnabled());
    }
}

void TestImportedFiles::optionsOffWriteNothingOfTheirOwn()
{
    TestDir card;
    QTemporaryDir archive;
    QVERIFY(makeCard(card));
    WindowHarness h;
    h.open();
    h.edit("edtQuelle")->setText(card.path());
    h.edit("edtZiel")->setText(archive.path());
    h.edit("edtDateiendungen")->setText(QStringLiteral("JPG"));
    h.edit("edtZielordnerFormatierung")->setText(QStringLiteral("yyyy-mm-dd"));
    refresh(h);
    QTest::mouseClick(h.widget("btnStart"), Qt::LeftButton);
    // Closed before the files are listed, so that whatever the window saves on closing is on the
    // disk by then.
    QVERIFY(h.window->close());

    // The folder is named after the pinned day of the import, not after the files' time in July.
    QCOMPARE(filesUnder(archive.path()),
             (QStringList{"2026-12-14/IMG_0001.JPG", "2026-12-14/IMG_0002.JPG", "2026-12-14/IMG_0003.JPG"}));
    // Without the option the import leaves no record at all in the data folder.
    QCOMPARE(filesUnder(m_data.path()), QStringList{});
    QCOMPARE(filesUnder(h.configRoot()), QStringList{"Tamsel/Ordavo.conf"});
    // Options the user never touched must not turn up in the settings file, not even with their
    // default value.
    for (const char* value : {"BereitsUebernommeneAbwaehlen", "PruefsummenlisteAnlegen"})
        QCOMPARE(h.savedValue(QString::fromLatin1(value)), QStringLiteral("<missing>"));
}

QTEST_MAIN(TestImportedFiles)
#include "test_imported_files.moc"
