/*
 * Presses START in the real window and checks the request that comes out of it: operation,
 * sources, destination and the texts with their closing null characters. A RecordingOperation, set
 * up before the window, collects the requests; the last case does without one and looks at the
 * files that arrive. The clock is fixed for each case, so that folder names made from the date are
 * known in advance. The cases also check what remains in the window: check marks, selected row and
 * traffic light.
 */
#include "common/RecordingOperation.h"
#include "common/TestDir.h"
#include "common/WindowHarness.h"
#include "core/Readiness.h"
#include "discovery/FileListModel.h"
#include "platform/Clock.h"
#include "platform/SysUtils.h"

#include <QListView>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace ReadinessHints;

namespace {

// A QString may contain null characters, so the expected texts can be built with this one and
// compared in full, terminators included.
const QChar Nul(u'\0');

// The fields are filled as the user types paths, in the platform's form
// ("C:\\Users\\..." on Windows); '/' in the cases' texts stands for the
// separator the program puts between folders, '\\' on Windows.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}
// Works on a copy and replaces every slash: "/A/B" becomes "\A\B" on Windows and stays as it is
// elsewhere. Parts that must keep their slash are therefore left outside the call.
QString d(const QString& text)
{
    QString result = text;
    return result.replace(u'/', SysUtils::PathDelimiter);
}

} // namespace

class TestTransferStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each case and each data row. In these patterns mm is the month, and the chosen
    // time keeps it apart from the minutes: January gives 01, the time 05.
    void init()
    {
        Clock::setSource([] { return QDateTime(QDate(2011, 1, 22), QTime(14, 5, 9, 7)); });
    }
    // Takes the fixed source away again after each case, even a failed one.
    void cleanup() { Clock::setSource({}); }

    void destination_data();
    void destination();
    void oneCheckedOfFive();
    void threeCheckedInListOrder();
    void moveWhenOriginalsAreDeleted();
    void blankPatternHandsNothingOver();
    void nothingCheckedWithChangedSource();
    void backslashPatternMakesNestedFolders();

private:
    // A card of five files, refreshed, with the given pattern and target.
    void prepare(WindowHarness& h, const TestDir& card, const QString& target, const QString& pattern);
    // START has to be enabled, so each call also checks that the window allows the transfer. The
    // request is there when the click returns; the callers do not wait for it.
    void press(WindowHarness& h)
    {
        QVERIFY(h.widget("btnStart")->isEnabled());
        QTest::mouseClick(h.widget("btnStart"), Qt::LeftButton);
    }
    // The files are listed in this order, so rows 0 to 4 are a to e. The cases rely on these row
    // numbers.
    static bool makeCard(const TestDir& card)
    {
        for (const char* name :
             {"DCIM/100/a.jpg", "DCIM/100/b.jpg", "DCIM/100/c.jpg", "DCIM/101/d.jpg", "DCIM/101/e.jpg"}) {
            if (!card.createFile(QString::fromLatin1(name), "x"))
                return false;
        }
        return true;
    }
};

// After the refresh all five entries are listed and checked. The filter is given in capitals while
// the files end in .jpg, so the count also shows that case does not matter.
void TestTransferStart::prepare(WindowHarness& h, const TestDir& card, const QString& target,
                                const QString& pattern)
{
    h.open();
    h.edit("edtQuelle")->setText(native(card.path()));
    h.edit("edtZiel")->setText(target);
    h.edit("edtDateiendungen")->setText(QStringLiteral("JPG"));
    h.edit("edtZielordnerFormatierung")->setText(pattern);
    QTest::mouseClick(h.widget("imgDateilisteAktualisieren"), Qt::LeftButton);
    QCOMPARE(h.window->fileListModel()->count(), 5);
}

// Each row appends its target to the archive's path and names the folder expected from it. The
// result ends in exactly one separator, whether or not the target already had one.
void TestTransferStart::destination_data()
{
    QTest::addColumn<QString>("target"); // relative to the archive; "/" alone is the root
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected"); // relative to the archive
    QTest::addRow("plain target") << QString() << QStringLiteral("yyyy-mm-dd") << d("/2011-01-22/");
    QTest::addRow("target with separator") << d("/") << QStringLiteral("yyyy-mm-dd") << d("/2011-01-22/");
    QTest::addRow("one-letter last folder")
        << d("/A/B") << QStringLiteral("yyyy-mm-dd") << d("/A/B/2011-01-22/");
    // A pair of quotes with nothing between them yields an empty name, so the files go into the
    // target folder itself and no second separator is added.
    QTest::addRow("empty folder name") << QString() << QStringLiteral("''") << d("/");
    // A '/' of the pattern stays as written.
    QTest::addRow("nested folders") << QString() << QStringLiteral("yyyy'/'mm")
                                    << d("/2011") + "/01" + d("/");
    // A backslash in the folder name makes a subfolder: yyyy\mm, one per month.
    QTest::addRow("backslash nests folders") << QString() << QStringLiteral("yyyy\\mm") << d("/2011/01/");
    QTest::addRow("quoted backslash nests folders")
        << d("/") << QStringLiteral("yyyy'\\Fotos'") << d("/2011/Fotos/");
#ifdef Q_OS_WIN
    // Qt's folder chooser writes "C:/...": its '/' at the end counts, no second separator.
    QTest::addRow("target ending in '/'")
        << QStringLiteral("/") << QStringLiteral("yyyy-mm-dd") << QStringLiteral("/2011-01-22\\");
#endif
}

// All five files are checked, so the destination is a folder. The request holds it twice: as a
// plain path, and as a text with one null character at the end.
void TestTransferStart::destination()
{
    QFETCH(QString, target);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    TestDir card;
    TestDir archive;
    QVERIFY(makeCard(card));
    // Needed for the row whose target is /A/B; the other rows ignore it.
    QVERIFY(archive.createDir(QStringLiteral("A/B")));
    RecordingOperation recorder;
    WindowHarness h;
    prepare(h, card, native(archive.path()) + target, pattern);
    press(h);
    QCOMPARE(recorder.requests.size(), 1);
    QCOMPARE(recorder.requests.first().destinationDir, native(archive.path()) + expected);
    QCOMPARE(recorder.requests.first().destinationText, native(archive.path()) + expected + Nul);
}

// A single file is the special case: its destination text names the file, where several files get
// only the folder.
void TestTransferStart::oneCheckedOfFive()
{
    TestDir card;
    TestDir archive;
    QVERIFY(makeCard(card));
    RecordingOperation recorder;
    WindowHarness h;
    prepare(h, card, native(archive.path()), QStringLiteral("yyyy-mm-dd"));
    FileListModel* list = h.window->fileListModel();
    QTest::mouseClick(h.widget("imgDateilisteAllesAbwaehlen"), Qt::LeftButton);
    list->setChecked(3, true);
    // The check was set in the model and not by a click, so the window is told to work out its
    // state again before START is pressed.
    h.window->UpdateStatus();
    press(h);

    QCOMPARE(recorder.requests.size(), 1);
    const FileOperationRequest& r = recorder.requests.first();
    QCOMPARE(r.operation, FileOperationRequest::Operation::Copy);
    QCOMPARE(r.sources, QStringList{native(card.file(QStringLiteral("DCIM/101/d.jpg")))});
    // One file: the shell gets the full destination file path.
    QCOMPARE(r.destinationText, native(archive.path()) + d("/2011-01-22/d.jpg") + Nul);
    QCOMPARE(r.progressTitle, QStringLiteral("Ordavo - Fortschritt"));
    QVERIFY(!list->isChecked(3));
    // The entry that was taken ends up selected. If nothing were selected, value(0) would give an
    // invalid index with row -1, and the comparison would fail without reading past the list.
    QCOMPARE(h.child<QListView>("clbDateien")->selectionModel()->selectedRows().value(0).row(), 3);
}

// Unchecking rows 0 and 3 leaves b, c and e, a selection with a gap that crosses two folders. The
// sources must keep the order of the list.
void TestTransferStart::threeCheckedInListOrder()
{
    TestDir card;
    TestDir archive;
    QVERIFY(makeCard(card));
    RecordingOperation recorder;
    WindowHarness h;
    prepare(h, card, native(archive.path()), QStringLiteral("yyyy-mm-dd"));
    FileListModel* list = h.window->fileListModel();
    list->setChecked(0, false);
    list->setChecked(3, false);
    h.window->UpdateStatus();
    press(h);

    QCOMPARE(recorder.requests.size(), 1);
    const FileOperationRequest& r = recorder.requests.first();
    const QStringList expected{native(card.file(QStringLiteral("DCIM/100/b.jpg"))),
                               native(card.file(QStringLiteral("DCIM/100/c.jpg"))),
                               native(card.file(QStringLiteral("DCIM/101/e.jpg")))};
    QCOMPARE(r.sources, expected);
    // The paths are separated by one null character and the text ends in three: b, null, c, null,
    // e, null, null, null.
    QCOMPARE(r.sourceListText, expected.join(Nul) + Nul + Nul + Nul);
    QCOMPARE(r.destinationText, native(archive.path()) + d("/2011-01-22/") + Nul);
    // Each with the file the search found under it, so that the transfer
    // takes no other.
    QCOMPARE(r.identities.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QVERIFY(r.identities[i].known());
#ifndef Q_OS_WIN
        struct stat st;
        // lstat describes the entry itself and does not follow a symbolic link. Device and inode
        // together identify the file, whatever its name.
        QVERIFY(::lstat(QFile::encodeName(r.sources[i]).constData(), &st) == 0);
        QCOMPARE(r.identities[i], (FileIdentity{st.st_dev, st.st_ino}));
#endif
    }
    QCOMPARE(list->count(), 5);
    QCOMPARE(h.window->CheckedCount(), 0);
    // Of the three entries taken, the last one, row 4, stays selected.
    QCOMPARE(h.child<QListView>("clbDateien")->selectionModel()->selectedRows().value(0).row(), 4);
    // The list still belongs to the source: nothing checked is red.
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
    QCOMPARE(h.widget("imgAmpelROT")->toolTip(), NothingChecked);
    QVERIFY(!h.widget("btnStart")->isEnabled());
}

// The option to delete the originals changes the operation from copy to move.
void TestTransferStart::moveWhenOriginalsAreDeleted()
{
    TestDir card;
    TestDir archive;
    QVERIFY(makeCard(card));
    RecordingOperation recorder;
    WindowHarness h;
    prepare(h, card, native(archive.path()), QStringLiteral("yyyy-mm-dd"));
    h.check("chkOriginaldateienLoeschen")->setChecked(true);
    press(h);
    QCOMPARE(recorder.requests.size(), 1);
    QCOMPARE(recorder.requests.first().operation, FileOperationRequest::Operation::Move);
}

// A pattern of three spaces gives a yellow light but leaves START enabled. Pressing it hands over
// no request and still unchecks the entries, which then turns the light red. The hint about the
// pattern stays on the yellow light.
void TestTransferStart::blankPatternHandsNothingOver()
{
    TestDir card;
    TestDir archive;
    QVERIFY(makeCard(card));
    RecordingOperation recorder;
    WindowHarness h;
    prepare(h, card, native(archive.path()), QStringLiteral("   "));
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGELB"));
    press(h);
    QVERIFY(recorder.requests.isEmpty());
    QCOMPARE(h.window->CheckedCount(), 0);
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
    QCOMPARE(h.widget("imgAmpelROT")->toolTip(), NothingChecked);
    QCOMPARE(h.widget("imgAmpelGELB")->toolTip(), PatternBlank);
}

// The first press takes all five entries and leaves none checked. With another source entered the
// light is yellow and not red, so START can be pressed again, but with nothing checked it must add
// no second request.
void TestTransferStart::nothingCheckedWithChangedSource()
{
    TestDir card;
    TestDir other;
    TestDir archive;
    QVERIFY(makeCard(card));
    RecordingOperation recorder;
    WindowHarness h;
    prepare(h, card, native(archive.path()), QStringLiteral("yyyy-mm-dd"));
    press(h);
    h.edit("edtQuelle")->setText(other.path());
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGELB"));
    press(h);
    QCOMPARE(recorder.requests.size(), 1);
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGELB"));
}

// The files themselves land in the nested folders, with the preview still
// showing the pattern's own text.
void TestTransferStart::backslashPatternMakesNestedFolders()
{
    TestDir card;
    TestDir archive;
    QVERIFY(makeCard(card));
    // No recorder here, so the transfer really runs and the folders can be read afterwards.
    WindowHarness h;
    prepare(h, card, native(archive.path()), QStringLiteral("yyyy\\mm"));
    // The label shows one backslash, doubled here only as C++ requires.
    QCOMPARE(h.label("lblFormatVorschau")->text(), QStringLiteral("2011\\01"));
    press(h);
    QVERIFY(h.errors.isEmpty());
    const QDir month(archive.file(QStringLiteral("2011/01")));
    QCOMPARE(month.entryList(QDir::Files, QDir::Name),
             (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));
    // The archive holds 2011 and nothing else, so the backslash did not end up in the name of a
    // single folder.
    QCOMPARE(QDir(archive.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"2011"});
}

// Supplies the main function; this program needs no handling of its own before the tests start.
QTEST_MAIN(TestTransferStart)
#include "test_transfer_start.moc"
