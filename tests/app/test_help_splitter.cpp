/*
 * Drives a HelpSplitter with simulated mouse and key events and checks where the upper panel, the
 * 3 px handle and the lower panel end up. Page gives a test a shown 676 x 486 widget with the
 * splitter on it, and drag() plays the press, two moves and, if wanted, the release, so that a
 * test can also stop in the middle of a drag. The tests on a Page start from an upper height of
 * 230, and the expected numbers count from there. The last test repeats the main steps in the real
 * window, where the page size is read instead of fixed.
 */
#include "app/Fonts.h"
#include "app/HelpSplitter.h"
#include "common/WindowHarness.h"

#include <QFrame>
#include <QTabWidget>
#include <QTextEdit>

// The splitter between the two halves of the help page.
class TestHelpSplitter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void startLayout();
    void heightForDrag_data();
    void heightForDrag();
    void dragShowsLineAndAppliesOnRelease();
    void escapeCancelsTheDrag();
    void collapsedPanelOpensAgain();
    void clickWithoutMovingKeepsTheHeight();
    void pageResizeKeepsUpperHeight();
    void limitFollowsThePageHeight();
    void inTheWindow();
};

namespace {

// A help page at its start size with the splitter on it, shown.
struct Page
{
    // The page gets its size before the splitter is made, so the start layout is that of the full
    // page. A page that is not exposed in time only gives a warning; the test goes on and its own
    // checks decide.
    Page()
    {
        page.resize(676, 486);
        splitter = new HelpSplitter(&page);
        page.show();
        if (!QTest::qWaitForWindowExposed(&page))
            qWarning("page not exposed");
    }
    // Searched by object name below the splitter, so the name is part of what these tests rely on.
    QWidget* line() const { return splitter->findChild<QWidget*>(QStringLiteral("SplitterLine")); }

    QWidget page;
    HelpSplitter* splitter = nullptr;
};

// Presses on the splitter, moves it by dy and, unless told not to, releases it.
void drag(QWidget* handle, int dy, bool release = true)
{
    // Row 1 is the middle of the 3 px high handle. The points count from the handle's own corner,
    // so the handle has to stay put until the release for dy to be the distance dragged.
    const QPoint start(20, 1);
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // Two moves show that the height follows the distance from the press point and not the sum of
    // the moves: with dy = 100 they lie 50 and 100 px below it, and the height grows by 100, not
    // 150.
    QTest::mouseMove(handle, start + QPoint(0, dy / 2));
    QTest::mouseMove(handle, start + QPoint(0, dy));
    if (release)
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, dy));
}

} // namespace

void TestHelpSplitter::initTestCase()
{
    // The page's height depends on the tabs' font.
    Fonts::load();
}

void TestHelpSplitter::startLayout()
{
    Page p;
    QCOMPARE(p.splitter->geometry(), QRect(0, 0, 676, 486));
    QCOMPARE(p.splitter->upperPanel()->objectName(), QStringLiteral("pnlHilfe"));
    QCOMPARE(p.splitter->handle()->objectName(), QStringLiteral("Splitter1"));
    QCOMPARE(p.splitter->lowerPanel()->objectName(), QStringLiteral("pnlHilfeFormatierungen"));
    // The three parts fill the page without a gap: 230 + 3 + 253 = 486.
    QCOMPARE(p.splitter->upperPanel()->geometry(), QRect(0, 0, 676, 230));
    QCOMPARE(p.splitter->handle()->geometry(), QRect(0, 230, 676, 3));
    QCOMPARE(p.splitter->lowerPanel()->geometry(), QRect(0, 233, 676, 253));
    QCOMPARE(p.splitter->handle()->cursor().shape(), Qt::SizeVerCursor);
    // The line exists from the start but stays hidden until a drag begins.
    QVERIFY(!p.line()->isVisible());
}

void TestHelpSplitter::heightForDrag_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("height");
    // The page is 486 px high: the upper panel may take 486 - 3 - 30 = 453 px.
    QTest::addRow("no move") << 0 << 230;
    QTest::addRow("down") << 100 << 330;
    QTest::addRow("up") << -100 << 130;
    // The minimum of 30 px is itself too small: 230 - 199 = 31 is kept, while 230 - 200 = 30
    // already gives 0.
    QTest::addRow("just above the minimum") << -199 << 31;
    QTest::addRow("to the minimum folds away") << -200 << 0;
    QTest::addRow("below the minimum folds away") << -215 << 0;
    QTest::addRow("past the top folds away") << -400 << 0;
    QTest::addRow("just short of the maximum") << 222 << 452;
    // 230 + 223 = 453 is reached exactly; a longer drag stays there, which leaves the lower panel
    // its 30 px.
    QTest::addRow("to the maximum") << 223 << 453;
    QTest::addRow("past the maximum stops there") << 400 << 453;
}

void TestHelpSplitter::heightForDrag()
{
    QFETCH(int, delta);
    QFETCH(int, height);
    Page p;
    // Asked before the drag, since the delta counts from the present height. The real drag below
    // must then arrive at the same value.
    QCOMPARE(p.splitter->heightForDrag(delta), height);
    drag(p.splitter->handle(), delta);
    QCOMPARE(p.splitter->upperHeight(), height);
    QCOMPARE(p.splitter->upperPanel()->height(), height);
    QCOMPARE(p.splitter->handle()->y(), height);
    // The lower panel takes what is left: for height 453 it starts at 456 and is 30 px high, for
    // height 0 it starts at 3 and is 483 px high.
    QCOMPARE(p.splitter->lowerPanel()->geometry(), QRect(0, height + 3, 676, 486 - height - 3));
}

void TestHelpSplitter::dragShowsLineAndAppliesOnRelease()
{
    Page p;
    drag(p.splitter->handle(), 60, false);
    QVERIFY(p.splitter->isDragging());
    QVERIFY(p.line()->isVisible());
    // The line shows where the handle would land: 230 + 60 = 290.
    QCOMPARE(p.line()->geometry(), QRect(0, 290, 676, 3));
    // Nothing moves while the button is held.
    QCOMPARE(p.splitter->upperPanel()->height(), 230);
    QCOMPARE(p.splitter->lowerPanel()->y(), 233);

    // The same point as the last move of drag(): 1 + 60 = 61.
    QTest::mouseRelease(p.splitter->handle(), Qt::LeftButton, {}, QPoint(20, 61));
    QVERIFY(!p.splitter->isDragging());
    QVERIFY(!p.line()->isVisible());
    QCOMPARE(p.splitter->upperPanel()->height(), 290);
    QCOMPARE(p.splitter->lowerPanel()->geometry(), QRect(0, 293, 676, 193));
}

void TestHelpSplitter::escapeCancelsTheDrag()
{
    Page p;
    drag(p.splitter->handle(), -120, false);
    QCOMPARE(p.line()->y(), 110);
    QTest::keyClick(p.splitter->handle(), Qt::Key_Escape);
    QVERIFY(!p.splitter->isDragging());
    QVERIFY(!p.line()->isVisible());
    // The release after Esc changes nothing either.
    QTest::mouseRelease(p.splitter->handle(), Qt::LeftButton, {}, QPoint(20, -119));
    // Back at the start height, though the line already stood at 110 and the release came from
    // that same distance.
    QCOMPARE(p.splitter->upperPanel()->height(), 230);
    QCOMPARE(p.splitter->handle()->y(), 230);
}

void TestHelpSplitter::collapsedPanelOpensAgain()
{
    Page p;
    // 230 - 220 = 10 lies within the minimum, so the panel folds away instead of staying 10 px
    // high.
    drag(p.splitter->handle(), -220);
    QCOMPARE(p.splitter->upperHeight(), 0);
    QCOMPARE(p.splitter->handle()->y(), 0);
    QCOMPARE(p.splitter->lowerPanel()->geometry(), QRect(0, 3, 676, 483));

    drag(p.splitter->handle(), 25); // still within the minimum
    QCOMPARE(p.splitter->upperHeight(), 0);
    // Counts from the folded height 0 and not from the 230 px before folding; the failed attempt
    // with 25 adds nothing either.
    drag(p.splitter->handle(), 100);
    QCOMPARE(p.splitter->upperHeight(), 100);
}

void TestHelpSplitter::clickWithoutMovingKeepsTheHeight()
{
    Page p;
    drag(p.splitter->handle(), 0);
    QCOMPARE(p.splitter->upperHeight(), 230);
    // Folds the panel, so that the click after it shows that a press without a move does not open
    // it again.
    drag(p.splitter->handle(), -230);
    drag(p.splitter->handle(), 0);
    QCOMPARE(p.splitter->upperHeight(), 0);
}

void TestHelpSplitter::pageResizeKeepsUpperHeight()
{
    Page p;
    p.page.resize(776, 586);
    // The splitter may get its new size only when events are handled, so the check waits for it
    // before the parts are compared.
    QTRY_COMPARE(p.splitter->size(), QSize(776, 586));
    QCOMPARE(p.splitter->upperPanel()->geometry(), QRect(0, 0, 776, 230));
    QCOMPARE(p.splitter->handle()->geometry(), QRect(0, 230, 776, 3));
    // The lower panel takes the whole gain: 586 - 233 = 353.
    QCOMPARE(p.splitter->lowerPanel()->geometry(), QRect(0, 233, 776, 353));
}

void TestHelpSplitter::limitFollowsThePageHeight()
{
    Page p;
    p.page.resize(676, 586);
    QTRY_COMPARE(p.splitter->height(), 586);
    drag(p.splitter->handle(), 400);
    // The limit is worked out from the present page height: 586 - 3 - 30 = 553, not the 453 of the
    // start size.
    QCOMPARE(p.splitter->upperHeight(), 553);
    QCOMPARE(p.splitter->lowerPanel()->height(), 30);

    // A page shrunk below the panel's height: the next drag brings it back in bounds.
    p.page.resize(676, 300);
    QTRY_COMPARE(p.splitter->height(), 300);
    // Shrinking alone leaves the height as it was, even though 553 is more than the whole page.
    QCOMPARE(p.splitter->upperHeight(), 553);
    drag(p.splitter->handle(), 0);
    // A drag by 0 is enough to apply the limit: 300 - 3 - 30 = 267.
    QCOMPARE(p.splitter->upperHeight(), 267);
}

void TestHelpSplitter::inTheWindow()
{
    WindowHarness h;
    TfrmOrdalvoMain& window = h.open();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The help page has to be the current tab before its size is read, as a hidden page need not
    // be laid out yet.
    h.child<QTabWidget>("pgcOrdavoMain")->setCurrentWidget(h.widget("tbcHilfe"));

    QWidget* handle = h.widget("Splitter1");
    QWidget* upper = h.widget("pnlHilfe");
    QWidget* lower = h.widget("pnlHilfeFormatierungen");
    QVERIFY(handle && upper && lower);
    // The size depends on the window around the page, so the expected rectangles are built from
    // it.
    const QSize page = h.widget("tbcHilfe")->size();
    QCOMPARE(upper->geometry(), QRect(0, 0, page.width(), 230));
    QCOMPARE(handle->geometry(), QRect(0, 230, page.width(), 3));
    QCOMPARE(lower->geometry(), QRect(0, 233, page.width(), page.height() - 233));

    drag(handle, 50);
    QCOMPARE(upper->height(), 280);
    QCOMPARE(lower->geometry(), QRect(0, 283, page.width(), page.height() - 283));
    // The text views follow their panels.
    QCOMPARE(h.widget("redHilfeZuOrdavo")->geometry(), QRect(95, 8, page.width() - 102, 266));
    // Both views keep 95 px to the left and 7 px to the right. The upper one has 8 px above and 6
    // px below it (280 - 8 - 266), the lower one 8 px above and 12 px below it.
    QCOMPARE(h.widget("redFormatierungenHilfe")->geometry(),
             QRect(95, 8, page.width() - 102, page.height() - 303));

    // 280 - 260 = 20 lies within the minimum, so the upper panel folds away here too.
    drag(handle, -260);
    QCOMPARE(upper->height(), 0);
    QCOMPARE(lower->geometry(), QRect(0, 3, page.width(), page.height() - 3));
}

QTEST_MAIN(TestHelpSplitter)
#include "test_help_splitter.moc"
