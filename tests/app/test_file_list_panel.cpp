/*
 * Types source, target, extensions and folder format into the window, then refreshes, checks and
 * unchecks the list of photos as a user would, by mouse and by keyboard. prepare() opens the
 * window and fills in the fields but leaves the folder unread; refresh() clicks the picture that
 * reads it. The outcome is taken from the list model, the caption of the group box and the light
 * with its tooltip, which have to follow each step together. Tests with a window make their own
 * folders and harness, so no list is carried over from one to another. The wording of the search
 * progress is tested without a window.
 */
#include "app/PictureBox.h"
#include "app/ProgressTexts.h"
#include "common/TestDir.h"
#include "common/WindowHarness.h"
#include "core/Readiness.h"
#include "discovery/FileListModel.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QListView>
#include <QScrollBar>

using namespace ReadinessHints;

namespace {

// Paths as the user types them, in the platform's form ("C:\\Users\\..." on
// Windows); the search joins the names found with the same separator.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

class TestFileListPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refreshListsSortedAndChecked();
    void refreshOfFolderWithoutMatches();
    void checkAndUncheckAll();
    void checkAllOnEmptyList();
    void otherSourceAfterRefresh();
    void emptiedExtensionsKeepEntries();
    void blankExtensionsEmptyTheList();
    void missingSourceIsRemembered();
    void sameExtensionTwice();
    void userToggleEvaluatesReadiness();
    void heardAndReachedWithoutMouse();
    void refreshShowsTheTop_data();
    void refreshShowsTheTop();
    void searchProgressText_data();
    void searchProgressText();

private:
    void prepare(WindowHarness& h, const TestDir& card, const TestDir& archive, const QString& extensions);
    // Does not wait after the click, so the tests rely on the list being complete when the click
    // returns.
    void refresh(WindowHarness& h)
    {
        QTest::mouseClick(h.widget("imgDateilisteAktualisieren"), Qt::LeftButton);
    }
    // Has no number until the first refresh and shows the number of entries in brackets
    // afterwards, "(0)" included.
    QString caption(WindowHarness& h) { return h.child<QGroupBox>("grpbVorhandeneDateien")->title(); }
    // The model belongs to the window, so the pointer must not be kept longer than the harness.
    FileListModel* list(WindowHarness& h) { return h.window->fileListModel(); }
};

void TestFileListPanel::prepare(WindowHarness& h, const TestDir& card, const TestDir& archive,
                                const QString& extensions)
{
    // Comes first because the fields belong to the window it opens. Text set earlier could not
    // reach them.
    h.open();
    h.edit("edtQuelle")->setText(native(card.path()));
    h.edit("edtZiel")->setText(native(archive.path()));
    h.edit("edtDateiendungen")->setText(extensions);
    h.edit("edtZielordnerFormatierung")->setText(QStringLiteral("yyyy-mm-dd"));
}

void TestFileListPanel::refreshListsSortedAndChecked()
{
    TestDir card;
    TestDir archive;
    QVERIFY(card.createFile(QStringLiteral("b.jpg")));
    QVERIFY(card.createFile(QStringLiteral("DCIM/C.JPG")));
    QVERIFY(card.createFile(QStringLiteral("DCIM/a.Jpg")));
    QVERIFY(card.createFile(QStringLiteral("DCIM/notes.txt")));
    WindowHarness h;
    prepare(h, card, archive, QStringLiteral("JPG"));
    QCOMPARE(caption(h), QStringLiteral("vorhandene Dateien:"));

    refresh(h);
    // The order ignores case: b comes before DCIM, and a.Jpg before C.JPG. Sorted by character
    // code, the capitals D and C would come before b and a. The extension ignores case as well, so
    // "JPG" finds all three spellings, while notes.txt is left out.
    const QStringList expected{native(card.file(QStringLiteral("b.jpg"))),
                               native(card.file(QStringLiteral("DCIM/a.Jpg"))),
                               native(card.file(QStringLiteral("DCIM/C.JPG")))};
    QCOMPARE(list(h)->texts(), expected);
    QCOMPARE(h.window->CheckedCount(), 3);
    QCOMPARE(caption(h), QStringLiteral("vorhandene Dateien (3):"));
    QCOMPARE(h.window->lastRefreshedSource(), native(card.path()));
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGRUEN"));
    // Green has nothing to explain, so its tooltip is empty; red and yellow give their reason
    // there.
    QCOMPARE(h.widget("imgAmpelGRUEN")->toolTip(), QString());
    QVERIFY(h.widget("btnStart")->isEnabled());
}

void TestFileListPanel::refreshOfFolderWithoutMatches()
{
    TestDir card;
    TestDir archive;
    QVERIFY(card.createFile(QStringLiteral("readme.txt")));
    WindowHarness h;
    prepare(h, card, archive, QStringLiteral("JPG"));
    refresh(h);
    QCOMPARE(list(h)->count(), 0);
    // "(0)" tells a search without result from a list that has not been read yet, whose caption
    // has no number.
    QCOMPARE(caption(h), QStringLiteral("vorhandene Dateien (0):"));
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
    QCOMPARE(h.widget("imgAmpelROT")->toolTip(), NothingChecked);
}

void TestFileListPanel::checkAndUncheckAll()
{
    TestDir card;
    TestDir archive;
    QVERIFY(card.createFile(QStringLiteral("a.jpg")));
    QVERIFY(card.createFile(QStringLiteral("b.jpg")));
    WindowHarness h;
    prepare(h, card, archive, QStringLiteral("JPG"));
    refresh(h);

    QTest::mouseClick(h.widget("imgDateilisteAllesAbwaehlen"), Qt::LeftButton);
    QCOMPARE(h.window->CheckedCount(), 0);
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
    QCOMPARE(h.widget("imgAmpelROT")->toolTip(), NothingChecked);
    QVERIFY(!h.widget("btnStart")->isEnabled());
    // The caption keeps the number of all entries.
    QCOMPARE(caption(h), QStringLiteral("vorhandene Dateien (2):"));

    QTest::mouseClick(h.widget("imgDateilisteAllesAuswaehlen"), Qt::LeftButton);
    QCOMPARE(h.window->CheckedCount(), 2);
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGRUEN"));
}

void TestFileListPanel::checkAllOnEmptyList()
{
    WindowHarness h;
    h.open();
    QTest::mouseClick(h.widget("imgDateilisteAllesAuswaehlen"), Qt::LeftButton);
    QTest::mouseClick(h.widget("imgDateilisteAllesAbwaehlen"), Qt::LeftButton);
    QCOMPARE(list(h)->count(), 0);
    // Still without a number: checking or unchecking everything does not count as a refresh.
    QCOMPARE(caption(h), QStringLiteral("vorhandene Dateien:"));
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
}

void TestFileListPanel::otherSourceAfterRefresh()
{
    TestDir card;
    TestDir other;
    TestDir archive;
    QVERIFY(card.createFile(QStringLiteral("a.jpg")));
    QVERIFY(other.createFile(QStringLiteral("x.jpg")));
    QVERIFY(other.createFile(QStringLiteral("y.jpg")));
    WindowHarness h;
    prepare(h, card, archive, QStringLiteral("JPG"));
    refresh(h);
    // Unchecked on purpose, so that the light is red before the source changes. The yellow that
    // follows shows that the missing refresh is reported ahead of the missing check marks, and
    // START is enabled although no entry is checked.
    QTest::mouseClick(h.widget("imgDateilisteAllesAbwaehlen"), Qt::LeftButton);

    h.edit("edtQuelle")->setText(native(other.path()));
    // The old entries stay; the light asks for a refresh and START stays enabled.
    QCOMPARE(list(h)->texts(), QStringList{native(card.file(QStringLiteral("a.jpg")))});
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGELB"));
    QCOMPARE(h.widget("imgAmpelGELB")->toolTip(), NotRefreshed);
    QVERIFY(h.widget("btnStart")->isEnabled());

    refresh(h);
    // The new folder's entries replace the old ones: two entries, not three.
    QCOMPARE(list(h)->texts(), (QStringList{native(other.file(QStringLiteral("x.jpg"))),
                                            native(other.file(QStringLiteral("y.jpg")))}));
    QCOMPARE(caption(h), QStringLiteral("vorhandene Dateien (2):"));

    // The same path refreshed again gives the same list, not a doubled one.
    refresh(h);
    QCOMPARE(list(h)->count(), 2);
}

void TestFileListPanel::emptiedExtensionsKeepEntries()
{
    TestDir card;
    TestDir archive;
    QVERIFY(card.createFile(QStringLiteral("a.jpg")));
    QVERIFY(card.createFile(QStringLiteral("b.jpg")));
    WindowHarness h;
    prepare(h, card, archive, QStringLiteral("JPG"));
    refresh(h);
    // With everything unchecked first, the later count of two shows that a refresh without
    // extensions keeps the entries but checks them all again.
    QTest::mouseClick(h.widget("imgDateilisteAllesAbwaehlen"), Qt::LeftButton);
    h.edit("edtDateiendungen")->clear();
    refresh(h);
    QCOMPARE(list(h)->count(), 2);
    QCOMPARE(h.window->CheckedCount(), 2);
    QCOMPARE(caption(h), QStringLiteral("vorhandene Dateien (2):"));
    // Both entries are checked at this point, so the empty extension field is the reason that
    // remains for the red light.
    QCOMPARE(h.widget("imgAmpelROT")->toolTip(), NoExtensions);
}

void TestFileListPanel::blankExtensionsEmptyTheList()
{
    TestDir card;
    TestDir archive;
    QVERIFY(card.createFile(QStringLiteral("a.jpg")));
    WindowHarness h;
    prepare(h, card, archive, QStringLiteral("JPG"));
    refresh(h);
    // Blanks are not treated like an empty field: the search does run, matches nothing, and the
    // old entry disappears.
    h.edit("edtDateiendungen")->setText(QStringLiteral("  "));
    refresh(h);
    QCOMPARE(list(h)->count(), 0);
    QCOMPARE(caption(h), QStringLiteral("vorhandene Dateien (0):"));
}

void TestFileListPanel::missingSourceIsRemembered()
{
    TestDir archive;
    WindowHarness h;
    h.open();
    h.edit("edtQuelle")->setText(QStringLiteral("/no/such/card"));
    h.edit("edtZiel")->setText(archive.path());
    h.edit("edtDateiendungen")->setText(QStringLiteral("JPG"));
    refresh(h);
    // The path is remembered although there is no such folder. The light therefore does not ask
    // for a refresh in yellow but turns red, because nothing is checked.
    QCOMPARE(h.window->lastRefreshedSource(), QStringLiteral("/no/such/card"));
    QCOMPARE(caption(h), QStringLiteral("vorhandene Dateien (0):"));
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
    QCOMPARE(h.widget("imgAmpelROT")->toolTip(), NothingChecked);
}

void TestFileListPanel::sameExtensionTwice()
{
    TestDir card;
    TestDir archive;
    QVERIFY(card.createFile(QStringLiteral("a.jpg")));
    QVERIFY(card.createFile(QStringLiteral("b.JPG")));
    WindowHarness h;
    // Both parts count, and each matches without regard to case, so two files give four entries.
    // The blank after the comma must not become part of the second extension.
    prepare(h, card, archive, QStringLiteral("JPG, jpg"));
    refresh(h);
    const QString a = native(card.file(QStringLiteral("a.jpg")));
    const QString b = native(card.file(QStringLiteral("b.JPG")));
    // The sort places the two entries of a file next to each other.
    QCOMPARE(list(h)->texts(), (QStringList{a, a, b, b}));
    QCOMPARE(caption(h), QStringLiteral("vorhandene Dateien (4):"));
}

void TestFileListPanel::userToggleEvaluatesReadiness()
{
    TestDir card;
    TestDir archive;
    QVERIFY(card.createFile(QStringLiteral("a.jpg")));
    WindowHarness h;
    prepare(h, card, archive, QStringLiteral("JPG"));
    h.window->show();
    // The list has to be on screen before it can take the focus and the key presses.
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    refresh(h);
    auto* view = h.child<QListView>("clbDateien");
    view->setFocus();
    // Space toggles the current entry, so one has to be made current first.
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Space);
    // No button is involved here: the change of a single entry has to reach the light by itself.
    QCOMPARE(h.window->CheckedCount(), 0);
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(h.window->CheckedCount(), 1);
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGRUEN"));
}

// A screen reader names the list and the light with its colour and reason;
// F5 refreshes the list without the mouse.
void TestFileListPanel::heardAndReachedWithoutMouse()
{
    TestDir card;
    TestDir archive;
    QVERIFY(card.createFile(QStringLiteral("DCIM/a.jpg")));
    QVERIFY(card.createFile(QStringLiteral("DCIM/b.jpg")));
    WindowHarness h;
    prepare(h, card, archive, QStringLiteral("JPG"));
    h.window->show();
    QApplication::setActiveWindow(h.window.get());
    // A keyboard shortcut works in the active window, so F5 would have no effect before this.
    QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
    const auto spoken = [&h](const char* name) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(h.widget(name));
        return face ? face->text(QAccessible::Name) : QStringLiteral("<none>");
    };
    QCOMPARE(spoken("clbDateien"), QStringLiteral("vorhandene Dateien"));
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGELB"));
    // The spoken name is made of the colour and the hint. Green has no hint, so its name below
    // ends without a colon.
    QCOMPARE(spoken("imgAmpelGELB"), QStringLiteral("Ampel gelb: ") + NotRefreshed);

    // The focus is put into a text field on purpose: F5 must work from there too and must not take
    // the focus away.
    h.edit("edtDateiendungen")->setFocus();
    QTest::keyClick(h.window.get(), Qt::Key_F5);
    QCOMPARE(list(h)->count(), 2);
    QCOMPARE(h.window->lastRefreshedSource(), native(card.path()));
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelGRUEN"));
    QCOMPARE(spoken("imgAmpelGRUEN"), QStringLiteral("Ampel grün"));
    // The key is still the extension field's to type into; only F5 refreshes.
    QVERIFY(h.edit("edtDateiendungen")->hasFocus());

    QTest::mouseClick(h.widget("imgDateilisteAllesAbwaehlen"), Qt::LeftButton);
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
    QCOMPARE(spoken("imgAmpelROT"), QStringLiteral("Ampel rot: ") + NothingChecked);
}

void TestFileListPanel::refreshShowsTheTop_data()
{
    QTest::addColumn<int>("added"); // files put on the card before the second refresh
    QTest::addRow("same files") << 0;
    QTest::addRow("more files") << 40;
}

// A list scrolled down and then refreshed shows its first entry.
void TestFileListPanel::refreshShowsTheTop()
{
    QFETCH(int, added);
    TestDir card;
    TestDir archive;
    // The names run from IMG_0000 to IMG_0119. The leading zeros keep the order by name equal to
    // the order by number, and 120 entries are meant to be more than the view can show.
    for (int i = 0; i < 120; ++i)
        QVERIFY(card.createFile(QStringLiteral("DCIM/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'))));
    WindowHarness h;
    prepare(h, card, archive, QStringLiteral("JPG"));
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    refresh(h);
    auto* view = h.child<QListView>("clbDateien");
    // The scroll range is there once the view has laid out its entries; scrolling to the bottom
    // before that would not move it.
    QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
    view->scrollToBottom();
    // Makes sure that the list really was scrolled down. Otherwise the final check for 0 would
    // pass without a refresh having done anything.
    QTRY_VERIFY(view->verticalScrollBar()->value() > 0);

    // MVI sorts after IMG, so the new files join at the end and IMG_0000 stays first. In
    // "MVI_0000.MOV.JPG" the last ending is the one that counts.
    for (int i = 0; i < added; ++i)
        QVERIFY(card.createFile(QStringLiteral("DCIM/MVI_%1.MOV.JPG").arg(i, 4, 10, QLatin1Char('0'))));
    refresh(h);
    QCOMPARE(list(h)->count(), 120 + added);
    // Once the view has laid out the new list.
    QTest::qWait(50);
    QCOMPARE(view->verticalScrollBar()->value(), 0);
    // The point lies just inside the top left corner of the view, so the entry found there is the
    // topmost one visible.
    QCOMPARE(view->indexAt(QPoint(4, 4)).row(), 0);
}

void TestFileListPanel::searchProgressText_data()
{
    // The type must be the same here, in the rows and in QFETCH, hence the qsizetype(...) around
    // the plain numbers.
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QString>("text");
    QTest::addRow("none") << qsizetype(0) << QStringLiteral("0 Dateien gefunden");
    QTest::addRow("one") << qsizetype(1) << QStringLiteral("1 Datei gefunden");
    QTest::addRow("two") << qsizetype(2) << QStringLiteral("2 Dateien gefunden");
    // The singular belongs to exactly 1, not to numbers that end in 1, and the digits are written
    // without separators.
    QTest::addRow("many") << qsizetype(100001) << QStringLiteral("100001 Dateien gefunden");
}

void TestFileListPanel::searchProgressText()
{
    QFETCH(qsizetype, count);
    QFETCH(QString, text);
    QCOMPARE(ProgressTexts::filesFound(count), text);
}

QTEST_MAIN(TestFileListPanel)
#include "test_file_list_panel.moc"
