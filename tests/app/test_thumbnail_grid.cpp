/*
 * Drives the real main window with clicks and keys and checks what the file list, its model, the
 * thumbnail loader and the preview then hold. Cases that need files start with prepare, which
 * fills a temporary card and lists it. Thumbnails arrive later from a helper process, which is
 * this same program started again, so they are awaited for up to 30 seconds, while the change of
 * view is checked at once. The cases share the cache directory in m_cache, which initTestCase has
 * to set up before a window opens.
 */
#include "app/CheckListBox.h"
#include "app/FileThumbnails.h"
#include "app/Fonts.h"
#include "app/UfrmVorschau.h"
#include "common/TestDir.h"
#include "common/WindowHarness.h"
#include "discovery/FileListModel.h"
#include "thumbnails/SharedThumbnailCache.h"
#include "thumbnails/ThumbnailFixtures.h"
#include "thumbnails/ThumbnailHelper.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProcess>

// Thumbnails in the file list: the option switches the list to a grid of
// tiles and back at once; the tiles fill in from the helper process while
// the list works as always; with the option off nothing changes.
class TestThumbnailGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void switchesAtOnceAndBack();
    void tilesFillIn();
    void checkingWorksInTheGrid();
    void refreshDropsTheOldList();
    void previewKeys();
    void transferHasTheCardToItself();
    void keptThumbnailsAreCapped();
    void optionKeptBesideTheSix();
    void offReadsNothing();

private:
    // A card with two photos and a file that is no picture, listed and shown.
    bool prepare(WindowHarness& h, const TestDir& card);
    // The click has listed the card by the time it returns: prepare counts the entries straight
    // afterwards without waiting.
    void refresh(WindowHarness& h)
    {
        QTest::mouseClick(h.widget("imgDateilisteAktualisieren"), Qt::LeftButton);
    }
    CheckListBox* view(WindowHarness& h) { return h.child<CheckListBox>("clbDateien"); }
    // Optional so that the directory is made in initTestCase and not with the test object. It has
    // to live as long as the cases run, because XDG_CACHE_HOME points into it.
    std::optional<QTemporaryDir> m_cache;
};

// Qt Test runs this once before the first case. The variable holds for the whole process and is
// inherited by the helper processes started from it, so the tests' thumbnails stay out of the
// user's own cache.
void TestThumbnailGrid::initTestCase()
{
    Fonts::load();
    m_cache.emplace();
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache->path()));
}

// Returns a bool instead of using QVERIFY, which leaves only the function it stands in. The
// callers wrap the call in QVERIFY, so a failed setup ends the case itself.
bool TestThumbnailGrid::prepare(WindowHarness& h, const TestDir& card)
{
    using namespace ThumbnailFixtures;
    // The first photo is blue but carries a red embedded thumbnail and orientation 6, a quarter
    // turn. The colour then tells which of the two images was shown, and the proportions tell
    // whether it was turned. The second photo has neither, and the third file has only the name of
    // a picture.
    if (!jpeg(card.filePath("IMG_0001.JPG"), {400, 200}, Qt::blue, 6, filled({160, 80}, Qt::red)) ||
        !jpeg(card.filePath("IMG_0002.JPG"), {400, 200}, Qt::blue) ||
        !write(card.filePath("IMG_0003.JPG"), "no picture"))
        return false;
    TfrmOrdalvoMain& window = h.open();
    h.edit("edtQuelle")->setText(QDir::toNativeSeparators(card.path()));
    h.edit("edtDateiendungen")->setText(QStringLiteral("JPG"));
    window.resize(900, 700);
    window.show();
    // The view must really be on screen: a list that is not shown paints nothing and so has no
    // visible tiles to ask for.
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    refresh(h);
    return window.fileListModel()->count() == 3;
}

// Delegate and entry size are noted before the switch, so that the way back can be compared with
// the real starting state and not with assumed values.
void TestThumbnailGrid::switchesAtOnceAndBack()
{
    TestDir card;
    WindowHarness h;
    QVERIFY(prepare(h, card));
    CheckListBox* list = view(h);
    QAbstractItemDelegate* const listDelegate = list->itemDelegate();
    const QSize listEntry = list->visualRect(list->model()->index(0, 0)).size();

    h.check("chkVorschaubilder")->setChecked(true);
    QCOMPARE(list->viewMode(), QListView::IconMode);
    QCOMPARE(list->movement(), QListView::Static);
    QVERIFY(list->isWrapping());
    // The thumbnails are up to 128 high, so a cell has to be higher to leave room for more than
    // the image.
    QVERIFY(list->gridSize().height() > 128);
    QVERIFY(list->itemDelegate() != listDelegate);
    // The same entries in the same order, side by side.
    QCOMPARE(list->model()->rowCount(), 3);
    const QRect first = list->visualRect(list->model()->index(0, 0));
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QCOMPARE(second.top(), first.top());
    // Side by side, with a little tolerance: if the first tile ends at 150, the second may start
    // at 147 or later.
    QVERIFY(second.left() > first.right() - 4);
    QCOMPARE(h.child<QGroupBox>("grpbVorhandeneDateien")->title(), QStringLiteral("vorhandene Dateien (3):"));

    h.check("chkVorschaubilder")->setChecked(false);
    QCOMPARE(list->viewMode(), QListView::ListMode);
    QCOMPARE(list->flow(), QListView::TopToBottom);
    QVERIFY(!list->isWrapping());
    // A default QSize is invalid, which for QListView means no grid: the entries go back to their
    // own sizes.
    QCOMPARE(list->gridSize(), QSize());
    QCOMPARE(list->itemDelegate(), listDelegate);
    QCOMPARE(list->textElideMode(), Qt::ElideNone);
    QCOMPARE(list->visualRect(list->model()->index(0, 0)).size(), listEntry);
    QVERIFY(!list->model()->index(0, 0).data(Qt::DecorationRole).isValid());
}

// Follows the three entries from placeholder to final tile: one with an embedded thumbnail, one
// that has to be decoded from the photo, and one that yields no image at all.
void TestThumbnailGrid::tilesFillIn()
{
    TestDir card;
    WindowHarness h;
    QVERIFY(prepare(h, card));
    h.check("chkVorschaubilder")->setChecked(true);
    const QAbstractItemModel* model = view(h)->model();
    // A placeholder at once: the window never waits.
    QCOMPARE(model->index(0, 0).data(Qt::DecorationRole).typeId(), QMetaType::QImage);

    FileThumbnails* thumbnails = h.window->fileThumbnails();
    // Thumbnails are looked up by the entry's text in the list model, which is the file's path.
    const auto path = [&](int row) { return h.window->fileListModel()->text(row); };
    QTRY_VERIFY_WITH_TIMEOUT(!thumbnails->thumbnailOf(path(0)).isNull(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!thumbnails->thumbnailOf(path(1)).isNull(), 30000);
    // The EXIF thumbnail, turned as the camera stood.
    const QImage turned = model->index(0, 0).data(Qt::DecorationRole).value<QImage>();
    // The embedded 160 by 80 image becomes 80 by 160 when turned, and 64 by 128 when fitted to a
    // height of 128. The image counts device pixels, so the expected size is multiplied by its
    // pixel ratio: 128 by 256 at a ratio of 2.
    QCOMPARE(turned.size(), QSize(64, 128) * turned.devicePixelRatio());
    QCOMPARE(ThumbnailFixtures::colourOf(turned), QStringLiteral("red"));
    QCOMPARE(ThumbnailFixtures::colourOf(model->index(1, 0).data(Qt::DecorationRole).value<QImage>()),
             QStringLiteral("blue"));
    // No picture: the tile shows the kind of file.
    QTRY_VERIFY_WITH_TIMEOUT(h.window->fileThumbnails()->loader().queue().isEmpty() &&
                                 !h.window->fileThumbnails()->loader().isReading(),
                             30000);
    // The third file never gets a thumbnail to wait for, hence the wait for an idle loader before
    // this line. A square image tells the icon from the photos, which are twice as long as wide.
    const QImage kind = model->index(2, 0).data(Qt::DecorationRole).value<QImage>();
    QVERIFY(!kind.isNull());
    QCOMPARE(kind.width(), kind.height());
}

// Right and Left move between neighbours only because the tiles lie side by side. The checks are
// read from the model, so the case shows that grid and list work on the same state: 3 checked,
// then 2 after row 1, then 1 after row 0.
void TestThumbnailGrid::checkingWorksInTheGrid()
{
    TestDir card;
    WindowHarness h;
    QVERIFY(prepare(h, card));
    h.check("chkVorschaubilder")->setChecked(true);
    FileListModel* model = h.window->fileListModel();
    CheckListBox* list = view(h);
    QCOMPARE(model->checkedCount(), 3);

    // A widget has focus only within the active window, so the window is activated first and the
    // focus then awaited.
    QApplication::setActiveWindow(h.window.get());
    list->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(list->hasFocus(), 30000);
    list->setSelected(0);
    QTest::keyClick(list, Qt::Key_Right);
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(!model->isChecked(1));
    QCOMPARE(model->checkedCount(), 2);
    QTest::keyClick(list, Qt::Key_Left);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(model->checkedCount(), 1);

    QTest::mouseClick(h.widget("imgDateilisteAllesAbwaehlen"), Qt::LeftButton);
    QCOMPARE(model->checkedCount(), 0);
    QTest::mouseClick(h.widget("imgDateilisteAllesAuswaehlen"), Qt::LeftButton);
    QCOMPARE(model->checkedCount(), 3);
}

// Requests still waiting for the old card must go when another folder is listed, or the loader
// would spend its time on files no longer shown.
void TestThumbnailGrid::refreshDropsTheOldList()
{
    TestDir card;
    TestDir other;
    QVERIFY(ThumbnailFixtures::jpeg(other.filePath("DSC_0001.JPG"), {400, 200}, Qt::green));
    WindowHarness h;
    QVERIFY(prepare(h, card));
    FileThumbnails* thumbnails = h.window->fileThumbnails();
    // Paused: what the view asks for waits in the queue.
    const FileThumbnails::Pause paused(*thumbnails);
    h.check("chkVorschaubilder")->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(thumbnails->loader().queue().size(), 3, 30000);

    h.edit("edtQuelle")->setText(QDir::toNativeSeparators(other.path()));
    refresh(h);
    // The whole queue is compared, not just searched for the new path, so one leftover of the
    // three old entries fails the case.
    QTRY_COMPARE_WITH_TIMEOUT(thumbnails->loader().queue().items(),
                              QStringList{h.window->fileListModel()->text(0)}, 30000);
    QVERIFY(h.window->fileListModel()->text(0).endsWith(QStringLiteral("DSC_0001.JPG")));
}

// Walks through the preview by keyboard alone, from Return in the list to Escape, and checks that
// preview and list show the same check marks in both directions.
void TestThumbnailGrid::previewKeys()
{
    TestDir card;
    WindowHarness h;
    QVERIFY(prepare(h, card));
    h.check("chkVorschaubilder")->setChecked(true);
    FileListModel* model = h.window->fileListModel();
    CheckListBox* list = view(h);
    QApplication::setActiveWindow(h.window.get());
    list->setFocus();
    list->setSelected(0);
    QTest::keyClick(list, Qt::Key_Return);
    // QPointer turns null when the window is destroyed. That makes the last check of the case
    // possible: Escape must delete the preview, not merely hide it.
    QPointer<TfrmVorschau> preview = h.window->fileThumbnails()->preview();
    QVERIFY(preview);
    QCOMPARE(preview->objectName(), QStringLiteral("frmVorschau"));
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->lblName->text(), QStringLiteral("IMG_0001.JPG"));
    // The photo itself, not its small EXIF thumbnail, turned as the camera stood.
    QTRY_COMPARE_WITH_TIMEOUT(preview->lblDetails->text(), QStringLiteral("200 × 400 Pixel   ·   Testkamera"),
                              30000);
    // Text and picture are awaited separately. Blue is the photo itself; red would be the embedded
    // thumbnail.
    QTRY_COMPARE_WITH_TIMEOUT(ThumbnailFixtures::colourOf(preview->imgBild->pixmap().toImage()),
                              QStringLiteral("blue"), 30000);
    const QImage shown = preview->imgBild->pixmap().toImage();
    QVERIFY(shown.height() > shown.width());

    QTest::keyClick(preview, Qt::Key_Right);
    QCOMPARE(preview->entry(), 1);
    QCOMPARE(preview->lblName->text(), QStringLiteral("IMG_0002.JPG"));
    QVERIFY(preview->chkAngehakt->isChecked());
    QTest::keyClick(preview, Qt::Key_Space);
    QVERIFY(!model->isChecked(1));
    QVERIFY(!preview->chkAngehakt->isChecked());
    QCOMPARE(model->checkedCount(), 2);
    // "alle" in the window shows in the preview.
    QTest::mouseClick(h.widget("imgDateilisteAllesAuswaehlen"), Qt::LeftButton);
    QVERIFY(preview->chkAngehakt->isChecked());
    // No entry before the first or after the last.
    QTest::keyClick(preview, Qt::Key_Right);
    // The first press goes from entry 1 to 2, the second finds no further entry and must leave the
    // preview at 2.
    QTest::keyClick(preview, Qt::Key_Right);
    QCOMPARE(preview->entry(), 2);
    QTest::keyClick(preview, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!preview, 30000);
}

// Looks at the loader from inside the transfer: the slot runs each time the list model reports a
// change, which is while START unchecks the entries.
void TestThumbnailGrid::transferHasTheCardToItself()
{
    TestDir card;
    TestDir archive;
    WindowHarness h;
    QVERIFY(prepare(h, card));
    h.edit("edtZiel")->setText(QDir::toNativeSeparators(archive.path()));
    h.edit("edtZielordnerFormatierung")->setText(QStringLiteral("yyyy"));
    h.check("chkVorschaubilder")->setChecked(true);
    FileThumbnails* thumbnails = h.window->fileThumbnails();
    // START unchecks the entries it takes once the transfer is set up: by then
    // nothing may read the card for thumbnails.
    QList<bool> pausedWhileTaking;
    connect(h.window->fileListModel(), &QAbstractItemModel::dataChanged, this, [&] {
        pausedWhileTaking.append(thumbnails->loader().isPaused() && !thumbnails->loader().isReading());
    });
    QVERIFY(h.widget("btnStart")->isEnabled());
    QTest::mouseClick(h.widget("btnStart"), Qt::LeftButton);
    // Without this the next check would also pass if the slot had never run.
    QVERIFY(!pausedWhileTaking.isEmpty());
    QVERIFY(!pausedWhileTaking.contains(false));
    // The folder is counted and not named, because this program does not fix the date.
    QCOMPARE(QDir(archive.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    // Afterwards the thumbnails go on.
    QVERIFY(!thumbnails->loader().isPaused());
}

// Feeds the results in by emitting the loader's own signal, so 2000 thumbnails arrive without
// files or a helper process.
void TestThumbnailGrid::keptThumbnailsAreCapped()
{
    TestDir card;
    WindowHarness h;
    QVERIFY(prepare(h, card));
    h.check("chkVorschaubilder")->setChecked(true);
    FileThumbnails* thumbnails = h.window->fileThumbnails();
    // A card of thousands of photos scrolled end to end.
    const QImage tile = ThumbnailFixtures::filled({256, 256}, Qt::blue);
    for (int i = 0; i < 2000; ++i)
        Q_EMIT thumbnails->loader().ready(QStringLiteral("/card/IMG_%1.JPG").arg(i), tile,
                                          ThumbnailSource::Decoded);
    QVERIFY(thumbnails->keptBytes() <= FileThumbnails::MemoryCap);
    // The lower bound rules out a store that meets the cap by throwing everything away.
    QVERIFY(thumbnails->keptBytes() > FileThumbnails::MemoryCap / 2);
    // The newest stay.
    QVERIFY(!thumbnails->thumbnailOf(QStringLiteral("/card/IMG_1999.JPG")).isNull());
}

// An option left off leaves no entry in the settings. Switched on, it is stored as 1 when the
// window closes, and the next window opens with the grid already in place.
void TestThumbnailGrid::optionKeptBesideTheSix()
{
    {
        WindowHarness h;
        h.open();
        QVERIFY(!h.check("chkVorschaubilder")->isChecked());
        h.window->close();
        QCOMPARE(h.savedValue(QStringLiteral("VorschaubilderZeigen")), QStringLiteral("<missing>"));
    }
    WindowHarness h;
    h.open();
    h.check("chkVorschaubilder")->setChecked(true);
    h.window->close();
    QCOMPARE(h.savedValue(QStringLiteral("VorschaubilderZeigen")), QStringLiteral("1"));
    // Opened again through the same harness, so the window reads back what the last one saved.
    h.open();
    QVERIFY(h.check("chkVorschaubilder")->isChecked());
    QCOMPARE(view(h)->viewMode(), QListView::IconMode);
}

// With the option off there must be no helper process, no decoration and no cache entry.
void TestThumbnailGrid::offReadsNothing()
{
    TestDir card;
    WindowHarness h;
    QVERIFY(prepare(h, card));
    // Gives a helper that starts late the time to appear, since a check made at once could miss
    // it.
    QTest::qWait(200);
    QVERIFY(h.window->findChildren<QProcess*>().isEmpty());
    QVERIFY(!view(h)->model()->index(0, 0).data(Qt::DecorationRole).isValid());
    // Nothing written to the shared cache either.
    const SharedThumbnailCache cache(m_cache->filePath(QStringLiteral("thumbnails")));
    for (const QString& path : h.window->fileListModel()->texts()) {
        // The shared cache keeps its sizes apart, so both are looked up for each listed file.
        for (const QString flavour : {"normal", "large"})
            QVERIFY(!QFileInfo::exists(cache.entryPath(path, flavour)));
    }
}

// Written out instead of QTEST_MAIN because the helper call has to be recognised before anything
// else. Otherwise each helper would start the tests again instead of reading pictures.
int main(int argc, char* argv[])
{
    // The window's helper process is this program, as it is Ordavo's.
    if (ThumbnailHelper::isCalled(argc, argv))
        return ThumbnailHelper::run(argc, argv);
    QApplication app(argc, argv);
    TestThumbnailGrid test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_thumbnail_grid.moc"
