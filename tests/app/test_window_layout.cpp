/*
 * Pins down the window's look in numbers and texts. Most tests are table driven: a row's tag is
 * the object name of a control, the test function looks the control up by it and compares
 * geometry, text, font or picture with the row. Tests that need real sizes or focus go through
 * openOn, which shows the window and selects a page, while those about fonts and help texts only
 * open it. Fonts are loaded once before the first test, since text sizes depend on them. A renamed
 * control therefore has to be renamed in the tables too.
 */
#include "app/Fonts.h"
#include "app/HelpTexts.h"
#include "common/WindowHarness.h"

#include <QGroupBox>
#include <QPainter>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>

// The window's layout as the user meets it: places and sizes, how controls
// follow the window, keyboard order, every text, fonts and the help texts.
class TestWindowLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this once before the first test function, so the fonts are in place when the
    // first window measures its texts.
    void initTestCase();
    void startGeometry_data();
    void startGeometry();
    void followsTheWindow_data();
    void followsTheWindow();
    void shrinkingRearrangesNothing();
    void keyboardOrder_data();
    void keyboardOrder();
    void patternHelpKeepsTheTabKey();
    void texts_data();
    void texts();
    void faces();
    void fonts_data();
    void fonts();
    void helpTexts_data();
    void helpTexts();
    void helpTextEdges();
    void helpTextViews();
    void pictures_data();
    void pictures();
    void labelsDrawAtTheirTop_data();
    void labelsDrawAtTheirTop();
    void exampleLabelFitsItsText();

private:
    // Builds and shows the window at its start size on the page of `page`.
    TfrmOrdalvoMain& openOn(WindowHarness& h, int page);
    // QWidget::geometry() counts from the parent's corner, so the tables hold places within the
    // panel or group and not within the window.
    static QRect relativeGeometry(const QWidget* w) { return w->geometry(); }
};

namespace {

// Positions of the pages in the notebook. They must follow the order of the tabs, since openOn
// selects by index.
constexpr int MainPage = 0;
constexpr int SettingsPage = 1;
constexpr int HelpPage = 3; // after "Erweitert"

QTabWidget* notebook(const WindowHarness& h)
{
    return h.child<QTabWidget>("pgcOrdavoMain");
}

// What focus sits on, by name; the notebook's tab row counts as the notebook.
QString focusName(const WindowHarness& h)
{
    // Without a focus widget a readable placeholder is returned, which then shows up in the
    // comparison of a failed test.
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return QStringLiteral("<none>");
    // The focus may sit on the tab bar, which is a child of the notebook with a name of its own;
    // both give one name, so that the expected orders can use it.
    if (focus == notebook(h)->tabBar() || focus == notebook(h))
        return QStringLiteral("pgcOrdavoMain");
    return focus->objectName();
}

} // namespace

void TestWindowLayout::initTestCase()
{
    Fonts::load();
}

// The reference belongs to the harness and is valid as long as that lives.
TfrmOrdalvoMain& TestWindowLayout::openOn(WindowHarness& h, int page)
{
    TfrmOrdalvoMain& window = h.open();
    window.show();
    // A missing exposure is only a warning, so the test goes on and its own comparisons decide.
    if (!QTest::qWaitForWindowExposed(&window))
        qWarning("window not exposed");
    notebook(h)->setCurrentIndex(page);
    return window;
}

// ---------------------------------------------------------------------------
// Places and sizes at the start size, relative to each control's parent.

void TestWindowLayout::startGeometry_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QRect>("expected");

    // The name serves twice, as the row's tag in the test log and as the object name startGeometry
    // searches for.
    const auto row = [](const char* name, int page, int x, int y, int w, int h) {
        QTest::newRow(name) << page << QRect(x, y, w, h);
    };
    // The notebook leaves 8 px on each side of the 700 x 533 window: 700 - 16 = 684 and 533 - 16 =
    // 517.
    row("pgcOrdavoMain", MainPage, 8, 8, 684, 517);
    row("tbsOrdavo", MainPage, 0, 0, 676, 486);
    // The lights stand in the same place, as one is shown at a time; the green one sits 1 px
    // higher.
    row("imgAmpelROT", MainPage, 563, 298, 75, 136);
    row("imgAmpelGELB", MainPage, 563, 298, 75, 136);
    row("imgAmpelGRUEN", MainPage, 563, 297, 75, 136);
    row("pnlHauptueberschrift", MainPage, 3, 3, 670, 97);
    row("lblOrdavoSchriftzugGrau", MainPage, 100, 5, 570, 69);
    row("imgOrdavoLogo", MainPage, 8, 8, 81, 81);
    row("lblOrdavoSchriftzugBlau", MainPage, 95, 0, 570, 77);
    // The panels of this page are stacked with gaps of 6 px: the heading ends at 3 + 97 = 100,
    // this one runs from 106 to 292, and the file list starts at 298.
    row("pnlQuelleZiel", MainPage, 3, 106, 670, 186);
    row("grpbQuelle", MainPage, 8, 8, 651, 81);
    row("imgQuelle", MainPage, 19, 21, 48, 48);
    row("edtQuelle", MainPage, 88, 32, 507, 24);
    row("btnQuelleVerzeichnisWaehlen", MainPage, 601, 32, 34, 25);
    row("grpbZiel", MainPage, 8, 95, 651, 81);
    row("imgZiel", MainPage, 19, 21, 48, 48);
    row("edtZiel", MainPage, 88, 32, 507, 24);
    row("btnZielVerzeichnisWaehlen", MainPage, 601, 32, 34, 25);
    // START closes flush with its neighbours: 440 + 37 = 477 is also the lower edge of the file
    // list panel (298 + 179), and 531 + 142 = 673 the right edge of the panels above (3 + 670).
    row("btnStart", MainPage, 531, 440, 142, 37);
    row("pnlDateiliste", MainPage, 3, 298, 522, 179);
    row("grpbVorhandeneDateien", MainPage, 8, 8, 506, 162);
    row("imgDateilisteAktualisieren", MainPage, 456, 16, 41, 41);
    row("imgDateilisteAllesAuswaehlen", MainPage, 456, 63, 41, 41);
    row("imgDateilisteAllesAbwaehlen", MainPage, 456, 110, 41, 43);
    row("clbDateien", MainPage, 19, 32, 439, 130);

    row("tbcEinstellungen", SettingsPage, 0, 0, 676, 486);
    row("pnlEinstellungenAllgemein", SettingsPage, 3, 3, 670, 126);
    row("grpEinstellungenAllgemein", SettingsPage, 8, 8, 657, 105);
    row("chkOriginaldateienLoeschen", SettingsPage, 16, 32, 638, 17);
    row("chkQuelllaufwerkAutomatischBestimmen", SettingsPage, 16, 64, 638, 17);
    row("pnlDateiendungen", SettingsPage, 3, 135, 670, 130);
    row("grpbDateiendungen", SettingsPage, 8, 8, 657, 113);
    row("imgDateiendungen", SettingsPage, 16, 37, 48, 48);
    row("lblDateiendungen", SettingsPage, 80, 32, 490, 16);
    row("edtDateiendungen", SettingsPage, 80, 72, 561, 24);
    // The last of three stacked panels, again 6 px apart: 3 + 126 + 6 = 135, 135 + 130 + 6 = 271,
    // and 271 + 212 = 483 leaves 3 px to the page's lower edge.
    row("Panel1", SettingsPage, 3, 271, 670, 212);
    row("grpbZielordnerFormat", SettingsPage, 8, 8, 657, 194);
    row("imgZielordnerFormatierung", SettingsPage, 16, 37, 48, 48);
    row("Label2", SettingsPage, 80, 32, 473, 16);
    row("Panel2", SettingsPage, 16, 104, 625, 73);
    row("Label3", SettingsPage, 6, 12, 66, 16);
    row("lblFormatVorschau", SettingsPage, 120, 12, 497, 27);
    row("Label4", SettingsPage, 6, 45, 102, 16);
    row("edtZielordnerFormatierung", SettingsPage, 80, 56, 561, 24);

    row("tbcHilfe", HelpPage, 0, 0, 676, 486);
    row("pnlHilfe", HelpPage, 0, 0, 676, 230);
    // Upper panel, splitter and lower panel fill the page without a gap: 230 + 3 + 253 = 486.
    row("Splitter1", HelpPage, 0, 230, 676, 3);
    row("imgOrdalvoHilfe", HelpPage, 8, 8, 81, 81);
    row("redHilfeZuOrdavo", HelpPage, 95, 8, 574, 216);
    row("pnlHilfeFormatierungen", HelpPage, 0, 233, 676, 253);
    row("imgHilfeFormatierungen", HelpPage, 8, 8, 81, 81);
    row("redFormatierungenHilfe", HelpPage, 95, 8, 574, 233);
}

void TestWindowLayout::startGeometry()
{
    QFETCH(int, page);
    QFETCH(QRect, expected);
    WindowHarness h;
    TfrmOrdalvoMain& window = openOn(h, page);
    // The expected rectangles hold for this window size alone, so it is checked before the control
    // is.
    QCOMPARE(window.size(), QSize(700, 533));
    const QWidget* control = h.widget(QTest::currentDataTag());
    QVERIFY(control);
    QCOMPARE(relativeGeometry(control), expected);
}

// ---------------------------------------------------------------------------
// Widening or heightening the window by 100 px: which controls move, which grow.

void TestWindowLayout::followsTheWindow_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QSize>("growth");
    // The rectangle is used as four differences and not as a place: QRect(100, 0, 0, 0) means
    // moved 100 px to the right with the size unchanged.
    QTest::addColumn<QRect>("change"); // dx, dy, dwidth, dheight

    const QSize wider(100, 0);
    const QSize taller(0, 100);
    // Each call adds two rows, one for either direction. The word in front of the name keeps the
    // tags apart and is cut off again in followsTheWindow.
    const auto row = [&](const char* name, int page, QRect whenWider, QRect whenTaller) {
        QTest::addRow("wider %s", name) << page << wider << whenWider;
        QTest::addRow("taller %s", name) << page << taller << whenTaller;
    };
    const QRect none(0, 0, 0, 0);
    const QRect grows(0, 0, 100, 0);
    const QRect growsDown(0, 0, 0, 100);
    const QRect movesRight(100, 0, 0, 0);
    const QRect movesDown(0, 100, 0, 0);

    row("pgcOrdavoMain", MainPage, grows, growsDown);
    row("tbsOrdavo", MainPage, grows, growsDown);
    // The lights hold on to the lower right corner: their distance to the right and bottom edges
    // stays, their size does too.
    for (const char* light : {"imgAmpelROT", "imgAmpelGELB", "imgAmpelGRUEN"})
        row(light, MainPage, movesRight, movesDown);
    row("pnlHauptueberschrift", MainPage, grows, none);
    row("lblOrdavoSchriftzugGrau", MainPage, grows, none);
    row("imgOrdavoLogo", MainPage, none, none);
    row("lblOrdavoSchriftzugBlau", MainPage, grows, none);
    row("pnlQuelleZiel", MainPage, grows, none);
    for (const char* group : {"grpbQuelle", "grpbZiel"})
        row(group, MainPage, grows, none);
    for (const char* sign : {"imgQuelle", "imgZiel"})
        row(sign, MainPage, none, none);
    for (const char* field : {"edtQuelle", "edtZiel"})
        row(field, MainPage, grows, none);
    // The buttons beside the fields move by as much as the fields grow, so the gap between them
    // stays the same.
    for (const char* button : {"btnQuelleVerzeichnisWaehlen", "btnZielVerzeichnisWaehlen"})
        row(button, MainPage, movesRight, none);
    row("btnStart", MainPage, movesRight, movesDown);
    // The file list takes the whole extra height of this page. The panels above it keep theirs,
    // which is why their second rectangle is none.
    row("pnlDateiliste", MainPage, grows, growsDown);
    row("grpbVorhandeneDateien", MainPage, grows, growsDown);
    row("clbDateien", MainPage, grows, growsDown);
    // These stay at the top right of the growing list: they move sideways but not down.
    for (const char* button :
         {"imgDateilisteAktualisieren", "imgDateilisteAllesAuswaehlen", "imgDateilisteAllesAbwaehlen"})
        row(button, MainPage, movesRight, none);

    // On the settings page only widths change.
    for (const char* name :
         {"pnlEinstellungenAllgemein", "grpEinstellungenAllgemein", "chkOriginaldateienLoeschen",
          "chkQuelllaufwerkAutomatischBestimmen", "pnlDateiendungen", "grpbDateiendungen", "edtDateiendungen",
          "Panel1", "grpbZielordnerFormat", "Panel2", "lblFormatVorschau", "edtZielordnerFormatierung"})
        row(name, SettingsPage, grows, none);
    // Label1 appears here and not in startGeometry: its size depends on the font, but its place
    // and size must not depend on the window.
    for (const char* name : {"imgDateiendungen", "lblDateiendungen", "Label1", "imgZielordnerFormatierung",
                             "Label2", "Label3", "Label4"})
        row(name, SettingsPage, none, none);

    // On the help page the upper panel keeps its height; the lower one takes the rest.
    row("pnlHilfe", HelpPage, grows, none);
    row("Splitter1", HelpPage, grows, none);
    row("redHilfeZuOrdavo", HelpPage, grows, none);
    row("imgOrdalvoHilfe", HelpPage, none, none);
    // Grows downwards by the full 100 px, although the splitter above it stays where it is.
    row("pnlHilfeFormatierungen", HelpPage, grows, growsDown);
    row("redFormatierungenHilfe", HelpPage, grows, growsDown);
    row("imgHilfeFormatierungen", HelpPage, none, none);
}

void TestWindowLayout::followsTheWindow()
{
    QFETCH(int, page);
    QFETCH(QSize, growth);
    QFETCH(QRect, change);
    WindowHarness h;
    TfrmOrdalvoMain& window = openOn(h, page);
    // Drops the first word of the tag, so "wider edtQuelle" becomes "edtQuelle".
    const QString name = QString::fromLatin1(QTest::currentDataTag()).section(u' ', 1);
    const QWidget* control = window.findChild<QWidget*>(name);
    QVERIFY(control);

    // Taken before the resize, since the test compares differences. This lets it cover controls
    // without an entry in startGeometry.
    const QRect before = relativeGeometry(control);
    window.resize(window.size() + growth);
    // A window system may apply a new size late, so the size is awaited and the control is read
    // only then.
    QTRY_COMPARE(window.size(), QSize(700, 533) + growth);
    const QRect after = relativeGeometry(control);

    QCOMPARE(after.x() - before.x(), change.x());
    QCOMPARE(after.y() - before.y(), change.y());
    QCOMPARE(after.width() - before.width(), change.width());
    QCOMPARE(after.height() - before.height(), change.height());
}

void TestWindowLayout::shrinkingRearrangesNothing()
{
    // Smaller than the start size the controls overlap or are cut off; those
    // anchored on the left and top stay where they were.
    WindowHarness h;
    TfrmOrdalvoMain& window = openOn(h, MainPage);
    window.resize(400, 300);
    QTRY_COMPARE(window.size(), QSize(400, 300));
    QCOMPARE(h.widget("imgOrdavoLogo")->geometry(), QRect(8, 8, 81, 81));
    // Anchored left and right, the field loses what the window loses: 700 - 400 = 300, and 507 -
    // 300 = 207.
    QCOMPARE(h.widget("edtQuelle")->geometry(), QRect(88, 32, 207, 24));
    // Anchored to the lower right corner, START moves by the same amounts and keeps its size: 531
    // - 300 = 231 and 440 - 233 = 207. It now lies over other controls, which is accepted.
    QCOMPARE(h.widget("btnStart")->geometry(), QRect(231, 207, 142, 37));
    // The file list panel would be 7 px high less than nothing: it keeps no height.
    QCOMPARE(h.widget("pnlDateiliste")->geometry().topLeft(), QPoint(3, 298));
}

// ---------------------------------------------------------------------------
// Keyboard order

void TestWindowLayout::keyboardOrder_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("startEnabled");
    QTest::addColumn<QStringList>("order");

    // The order ends where it began, which shows that Tab goes round in a circle. A disabled START
    // is left out of the circle and does not stop it.
    QTest::addRow("Ordavo, START disabled") << MainPage << false << QStringList{"pgcOrdavoMain",
                                                                                "edtQuelle",
                                                                                "btnQuelleVerzeichnisWaehlen",
                                                                                "edtZiel",
                                                                                "btnZielVerzeichnisWaehlen",
                                                                                "clbDateien",
                                                                                "pgcOrdavoMain"};
    QTest::addRow("Ordavo, START enabled") << MainPage << true
                                           << QStringList{"pgcOrdavoMain",
                                                          "edtQuelle",
                                                          "btnQuelleVerzeichnisWaehlen",
                                                          "edtZiel",
                                                          "btnZielVerzeichnisWaehlen",
                                                          "btnStart",
                                                          "clbDateien",
                                                          "pgcOrdavoMain"};
    QTest::addRow("Einstellungen") << SettingsPage << false
                                   << QStringList{"pgcOrdavoMain",
                                                  "chkOriginaldateienLoeschen",
                                                  "chkQuelllaufwerkAutomatischBestimmen",
                                                  "edtDateiendungen",
                                                  "edtZielordnerFormatierung",
                                                  "pgcOrdavoMain"};
    // Ends at the pattern help and not at the notebook, because that view keeps the Tab key, as
    // patternHelpKeepsTheTabKey checks.
    QTest::addRow("Hilfe") << HelpPage << false
                           << QStringList{"pgcOrdavoMain", "redHilfeZuOrdavo", "redFormatierungenHilfe"};
}

void TestWindowLayout::keyboardOrder()
{
    QFETCH(int, page);
    QFETCH(bool, startEnabled);
    QFETCH(QStringList, order);
    WindowHarness h;
    TfrmOrdalvoMain& window = openOn(h, page);
    // Widgets only get the keyboard focus in an active window; without this focusWidget() could
    // stay null and there would be nothing to send the key to.
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());
    // Set by hand, so the order is tested without having to fulfil the conditions that normally
    // enable START.
    h.widget("btnStart")->setEnabled(startEnabled);

    // A fixed starting point, as the focus after opening may be elsewhere.
    notebook(h)->tabBar()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focusName(h), order.first());
    QStringList visited{focusName(h)};
    // The start is already noted, so one Tab fewer than there are names is sent: seven names for
    // the disabled START mean six key presses.
    for (qsizetype i = 1; i < order.size(); ++i) {
        // The key goes to whatever has the focus at that moment, as with a real keyboard, and not
        // to the control the table expects.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(focusName(h));
    }
    QCOMPARE(visited, order);
}

void TestWindowLayout::patternHelpKeepsTheTabKey()
{
    WindowHarness h;
    TfrmOrdalvoMain& window = openOn(h, HelpPage);
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());
    auto* text = h.child<QTextEdit>("redFormatierungenHilfe");
    text->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), text);
    const QString before = text->toPlainText();
    QTest::keyClick(text, Qt::Key_Tab);
    // The key neither moves the focus on nor, as the next line checks, puts a tab into the text.
    QCOMPARE(QApplication::focusWidget(), text);
    QCOMPARE(text->toPlainText(), before);
}

// ---------------------------------------------------------------------------
// Texts, captions and hints

void TestWindowLayout::texts_data()
{
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const QString& text) { QTest::newRow(name) << text; };

    // The tag is the name of the window itself, which texts() has to treat separately because
    // findChild searches only below the window.
    row("frmOrdalvoMain", QStringLiteral("Ordavo"));
    row("tbsOrdavo", QStringLiteral("Ordavo"));
    row("tbcEinstellungen", QStringLiteral("Einstellungen"));
    row("tbcHilfe", QStringLiteral("Hilfe"));
    row("lblOrdavoSchriftzugGrau", QStringLiteral("Ordavo"));
    row("lblOrdavoSchriftzugBlau", QStringLiteral("Ordavo"));
    row("grpbQuelle", QStringLiteral("Quelle:"));
    row("grpbZiel", QStringLiteral("Ziel:"));
    row("edtQuelle", QString());
    row("edtZiel", QString());
    row("btnQuelleVerzeichnisWaehlen", QStringLiteral("..."));
    row("btnZielVerzeichnisWaehlen", QStringLiteral("..."));
    // The "&" marks the shortcut letter and is part of the button's text, though it is not drawn
    // as such.
    row("btnStart", QStringLiteral("&START"));
    row("grpbVorhandeneDateien", QStringLiteral("vorhandene Dateien:"));
    // A picture has no caption, so for this and the next two rows the tooltip is what gets
    // compared.
    row("imgDateilisteAktualisieren", QStringLiteral("Dateiliste aktualisieren"));
    row("imgDateilisteAllesAuswaehlen", QStringLiteral("alles auswählen"));
    row("imgDateilisteAllesAbwaehlen", QStringLiteral("alles Abwählen"));
    row("grpEinstellungenAllgemein", QStringLiteral("Allgemeine Einstellungen:"));
    // The blank before the closing quote belongs to the expected text, and so do the two blanks
    // after the comma in lblDateiendungen further down.
    row("chkOriginaldateienLoeschen",
        QStringLiteral("Originaldateien von \"QUELLE\" nach kopieren löschen "));
    row("chkQuelllaufwerkAutomatischBestimmen",
        QStringLiteral("Quelllaufwerk automatisch bestimmen (1stes USB-Laufwerk)"));
    row("grpbDateiendungen", QStringLiteral("Dateitypen:"));
    row("lblDateiendungen",
        QStringLiteral("zu kopierende Dateitypen anhand Dateiendungen,  durch KOMMA getrennt:"));
    row("Label1", QStringLiteral("(z.B. \"JPG, BMP, MOV, AVI\")"));
    row("edtDateiendungen", QString());
    row("grpbZielordnerFormat", QStringLiteral("Zielordner-Format:"));
    row("Label2", QStringLiteral("Format des neuen Ordners im Zielordner, der alle Dateien enthalten wird:"));
    row("Label3", QStringLiteral("Vorschau:"));
    row("lblFormatVorschau", QString());
    row("Label4", QStringLiteral("Anzahl Zeichen:"));
    row("lblAnzahlFormatierungszeichen", QStringLiteral("0"));
    row("edtZielordnerFormatierung", QString());
}

void TestWindowLayout::texts()
{
    QFETCH(QString, expected);
    WindowHarness h;
    TfrmOrdalvoMain& window = openOn(h, MainPage);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QWidget* control = name == window.objectName() ? &window : window.findChild<QWidget*>(name);
    QVERIFY(control);

    // Stays empty if no branch fits the control, so a row expecting an empty text could pass
    // unread. The order of the branches matters as well: a page is asked for its tab text, and
    // PictureBox comes before QLabel because a picture box is a label too, whose text would say
    // nothing.
    QString shown;
    if (control == &window)
        shown = window.windowTitle();
    else if (const int tab = notebook(h)->indexOf(control); tab >= 0)
        shown = notebook(h)->tabText(tab);
    else if (auto* box = qobject_cast<QGroupBox*>(control))
        shown = box->title();
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        shown = button->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        shown = edit->text();
    else if (control->inherits("PictureBox"))
        shown = control->toolTip();
    else if (auto* label = qobject_cast<QLabel*>(control))
        shown = label->text();
    QCOMPARE(shown, expected);
}

// ---------------------------------------------------------------------------
// Fonts and colours

void TestWindowLayout::faces()
{
    // Where the distribution's look-alikes are installed, the fonts resolve to them.
    for (const QString& file : Fonts::candidateFiles()) {
        // One missing file skips the whole test, since the family names below hold only with these
        // fonts installed.
        if (!QFile::exists(file))
            QSKIP(qPrintable(file + QStringLiteral(" is not installed")));
    }
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(13);
    tahoma.setBold(true);
    // QFontInfo tells which font is really used, while QFont::family() would merely repeat
    // "Tahoma". The fonts test checks that requested name, this one what becomes of it.
    QCOMPARE(QFontInfo(tahoma).family(), QStringLiteral("Liberation Sans"));
    QVERIFY(QFontInfo(tahoma).bold());
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(13);
    QCOMPARE(QFontInfo(courier).family(), QStringLiteral("Liberation Mono"));
    // The pattern fields rely on letters of equal width, which a replacement face could lose.
    QVERIFY(QFontInfo(courier).fixedPitch());
}

void TestWindowLayout::fonts_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour"); // invalid: the system's window text

    const QString tahoma = QStringLiteral("Tahoma");
    const QString courier = QStringLiteral("Courier New");
    // Left invalid on purpose: fonts() takes an invalid colour as a sign to compare with the
    // application's palette, which differs between desktops.
    const QColor windowText;
    const QColor navy(0, 0, 128), blue(0, 0, 255), black(0, 0, 0), grey(128, 128, 128);
    const auto row = [](const char* name, const QString& family, int pixels, bool bold,
                        const QColor& colour) { QTest::newRow(name) << family << pixels << bold << colour; };
    row("frmOrdalvoMain", tahoma, 13, true, windowText);
    row("pgcOrdavoMain", tahoma, 13, true, windowText);
    row("lblOrdavoSchriftzugGrau", tahoma, 64, true, grey);
    row("lblOrdavoSchriftzugBlau", tahoma, 64, true, blue);
    row("grpbQuelle", tahoma, 13, true, navy);
    row("edtQuelle", tahoma, 13, true, navy);
    row("btnQuelleVerzeichnisWaehlen", tahoma, 13, true, navy);
    row("grpbZiel", tahoma, 13, true, navy);
    row("edtZiel", tahoma, 13, true, navy);
    row("btnZielVerzeichnisWaehlen", tahoma, 13, true, navy);
    row("btnStart", tahoma, 13, true, windowText);
    row("grpbVorhandeneDateien", tahoma, 13, true, navy);
    row("clbDateien", tahoma, 13, true, windowText);
    row("grpEinstellungenAllgemein", tahoma, 13, true, navy);
    row("chkOriginaldateienLoeschen", tahoma, 13, true, black);
    row("chkQuelllaufwerkAutomatischBestimmen", tahoma, 13, true, black);
    row("grpbDateiendungen", tahoma, 13, true, navy);
    row("lblDateiendungen", tahoma, 13, true, black);
    // The one entry that is not bold, as well as the smallest.
    row("Label1", tahoma, 11, false, grey);
    // This field and edtZielordnerFormatierung use the typewriter face, unlike the folder fields,
    // which have the window's own.
    row("edtDateiendungen", courier, 13, true, blue);
    row("grpbZielordnerFormat", tahoma, 13, true, navy);
    row("Label2", tahoma, 13, true, black);
    row("Label3", tahoma, 13, true, navy);
    row("lblFormatVorschau", tahoma, 16, true, black);
    row("Label4", tahoma, 13, true, navy);
    row("edtZielordnerFormatierung", courier, 13, true, blue);
    row("redHilfeZuOrdavo", tahoma, 16, true, windowText);
    row("redFormatierungenHilfe", tahoma, 15, true, windowText);
}

void TestWindowLayout::fonts()
{
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);
    WindowHarness h;
    // Not shown, as fonts and palettes can be read without it.
    TfrmOrdalvoMain& window = h.open();
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    const QWidget* control = name == window.objectName() ? &window : window.findChild<QWidget*>(name);
    QVERIFY(control);

    const QFont font = control->font();
    QCOMPARE(font.family(), family);
    // pixelSize() gives -1 for a font set in points, so this also requires sizes in pixels, which
    // do not change with the screen's resolution.
    QCOMPARE(font.pixelSize(), pixels);
    QCOMPARE(font.bold(), bold);
    // A line edit draws its text in the palette's Text colour. For the other controls WindowText
    // is read, so the table needs just one colour column.
    const QPalette::ColorRole role =
        qobject_cast<const QLineEdit*>(control) ? QPalette::Text : QPalette::WindowText;
    const QColor expected =
        colour.isValid() ? colour : QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    QCOMPARE(control->palette().color(QPalette::Active, role), expected);
}

// ---------------------------------------------------------------------------
// Help texts

void TestWindowLayout::helpTexts_data()
{
    QTest::addColumn<QStringList>("lines");

    // The views must show the program's help texts line by line, spaces at
    // the ends of lines and empty lines included.
    QTest::newRow("redHilfeZuOrdavo") << HelpTexts::general();
    QTest::newRow("redFormatierungenHilfe") << HelpTexts::patterns();
}

// Edges of the texts an edit could lose unseen: the closing name, the padded
// heading of the pattern table, the rule under it and the closing empty line.
void TestWindowLayout::helpTextEdges()
{
    const QStringList general = HelpTexts::general();
    QVERIFY(general.first().startsWith(QStringLiteral("Ordavo ist dazu gedacht ")));
    QCOMPARE(general.last(), QStringLiteral("Tamsel"));

    const QStringList patterns = HelpTexts::patterns();
    // Guards the fixed positions 0 and 1 below, which would abort the test program on a shorter
    // list.
    QVERIFY(patterns.size() > 2);
    // The heading is longer than it looks: 11 + 1 + 8 characters with the tab, and 90 blanks after
    // them. An editor that strips blanks at line ends would shorten it to 20.
    QCOMPARE(patterns.at(0), QStringLiteral("Platzhalter\tErgebnis") + QString(90, u' '));
    QCOMPARE(patterns.at(1), QString(105, u'='));
    QVERIFY(patterns.last().isEmpty());
}

void TestWindowLayout::helpTexts()
{
    QFETCH(QStringList, lines);
    WindowHarness h;
    h.open();
    // The row's tag is the name of the view, so one function serves both help texts.
    const auto* view = h.child<QTextEdit>(QTest::currentDataTag());
    QVERIFY(view);

    QStringList shown;
    // A block is one paragraph of the document. Wrapping on screen does not split it, so blocks
    // can be compared with the source lines at any window width.
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        shown.append(block.text());
    // Equal sizes are needed before the loop, which uses one index for both lists.
    QCOMPARE(shown.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (shown.at(i) != lines.at(i)) {
            // Reports the first line that differs, counted from 1. Both texts go into a single
            // arg() call, so a "%1" within the first could not be taken for a placeholder.
            QFAIL(qPrintable(QStringLiteral("line %1: \"%2\" instead of \"%3\"")
                                 .arg(i + 1)
                                 .arg(shown.at(i), lines.at(i))));
        }
    }
}

void TestWindowLayout::helpTextViews()
{
    WindowHarness h;
    // Shown on its page, because the width of the viewport compared at the end is only settled
    // once the view has been laid out.
    openOn(h, HelpPage);
    const auto* general = h.child<QTextEdit>("redHilfeZuOrdavo");
    const auto* patterns = h.child<QTextEdit>("redFormatierungenHilfe");
    for (const QTextEdit* view : {general, patterns}) {
        QVERIFY(view->isReadOnly());
        QCOMPARE(view->tabStopDistance(), 48.0);
    }
    // Running text wraps at the view's edge. The pattern table must not, or its columns would
    // break up.
    QCOMPARE(general->lineWrapMode(), QTextEdit::WidgetWidth);
    QCOMPARE(patterns->lineWrapMode(), QTextEdit::NoWrap);
    // The policy is tested and not the bar itself: it may appear as needed but must not be
    // switched off.
    QVERIFY(general->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    QVERIFY(patterns->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    QVERIFY(patterns->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    // The first line of the pattern help is wider than the view, so it scrolls sideways.
    QVERIFY(patterns->document()->idealWidth() > patterns->viewport()->width());
}

// ---------------------------------------------------------------------------
// Pictures

void TestWindowLayout::pictures_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("control"); // empty: the program icon

    // The picture's name becomes the tag here, unlike in the other tables; the control is a column
    // of its own, since the program icon has none.
    const auto row = [](const char* control, const char* picture, int w, int h) {
        QTest::newRow(picture) << QStringLiteral(":/pictures/%1.svg").arg(QLatin1String(picture))
                               << QSize(w, h) << QString::fromLatin1(control);
    };
    // The picture is smaller than its box, 66 x 99 within 75 x 136, so the box's alignment decides
    // where it is drawn.
    row("imgAmpelROT", "ampel-rot", 66, 99);
    row("imgAmpelGELB", "ampel-gelb", 67, 99);
    row("imgAmpelGRUEN", "ampel-gruen", 67, 99);
    row("imgOrdavoLogo", "logo", 81, 81);
    row("imgQuelle", "quelle", 48, 48);
    row("imgZiel", "ziel", 48, 48);
    row("imgDateilisteAktualisieren", "aktualisieren", 41, 41);
    row("imgDateilisteAllesAuswaehlen", "plus", 41, 41);
    row("imgDateilisteAllesAbwaehlen", "minus", 41, 41);
    row("imgDateiendungen", "kamera", 48, 48);
    row("imgZielordnerFormatierung", "uhr", 48, 48);
    row("imgOrdalvoHilfe", "info", 81, 81);
    row("imgHilfeFormatierungen", "uhr-frage", 81, 81);
    row("imgBereitsUebernommene", "archiv", 48, 48);
    row("imgPruefsummenliste", "pruefsumme", 48, 48);
    // With no control given, pictures() ends after examining the file itself.
    QTest::newRow("program icon") << QStringLiteral(":/ordavo.svg") << QSize(48, 48) << QString();
}

void TestWindowLayout::pictures()
{
    QFETCH(QString, resource);
    QFETCH(QSize, size);
    QFETCH(QString, control);

    // Drawn for its own size, so one picture pixel is one screen pixel at 96 dpi.
    QSvgRenderer renderer(resource);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.defaultSize(), size);
    QCOMPARE(renderer.viewBoxF(), QRectF(QPointF(0, 0), QSizeF(size)));

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without this the corners could show leftovers instead
    // of what the picture leaves free.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // Painting has to be finished before the pixels are read.
    painter.end();
    // Transparent around the picture, opaque in its middle.
    for (const QPoint corner : {QPoint(0, 0), QPoint(size.width() - 1, 0), QPoint(0, size.height() - 1),
                                QPoint(size.width() - 1, size.height() - 1)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    // Integer division picks the middle pixel: for 67 x 99 it is (33, 49).
    QCOMPARE(qAlpha(image.pixel(size.width() / 2, size.height() / 2)), 255);

    if (!control.isEmpty()) {
        WindowHarness h;
        h.open();
        const auto* box = h.child<QLabel>(qPrintable(control));
        QVERIFY(box);
        const QPixmap shown = box->pixmap();
        // The size is compared in device-independent pixels, so a pixmap rendered at double
        // resolution for a dense screen passes as well.
        QCOMPARE(shown.deviceIndependentSize().toSize(), size);
        QCOMPARE(box->alignment(), Qt::AlignCenter);
    }
}

void TestWindowLayout::labelsDrawAtTheirTop_data()
{
    QTest::addColumn<int>("page");
    // Held as a plain int, with the two flags joined, and turned back by the cast in the
    // comparison.
    QTest::addColumn<int>("alignment");
    const int left = Qt::AlignLeft | Qt::AlignTop;
    const int centred = Qt::AlignHCenter | Qt::AlignTop;
    QTest::addRow("lblOrdavoSchriftzugGrau") << MainPage << centred;
    QTest::addRow("lblOrdavoSchriftzugBlau") << MainPage << centred;
    // These labels start at the left, while the two large letterings above are centred across
    // their width.
    for (const char* name : {"lblDateiendungen", "Label1", "Label2", "Label3", "lblFormatVorschau", "Label4"})
        QTest::addRow("%s", name) << SettingsPage << left;
}

// A label's box may be taller than its text; the text stands at the top of
// the box, not centred in its height.
void TestWindowLayout::labelsDrawAtTheirTop()
{
    QFETCH(int, page);
    QFETCH(int, alignment);
    WindowHarness h;
    openOn(h, page);
    const QLabel* label = h.label(QTest::currentDataTag());
    QVERIFY(label);
    // The flags must be equal as a whole, so a label that had kept Qt's vertical centring would
    // fail even if its horizontal part were right.
    QCOMPARE(int(label->alignment()), alignment);
}

// The example under the extension field takes the size of its text, so no
// face cuts off its closing bracket.
void TestWindowLayout::exampleLabelFitsItsText()
{
    WindowHarness h;
    openOn(h, SettingsPage);
    const QLabel* label = h.label("Label1");
    QVERIFY(label);
    // The place is checked here because the label has no row in startGeometry: its width and
    // height follow the font in use.
    QCOMPARE(label->pos(), QPoint(232, 53));
    const QFontMetrics metrics(label->font());
    const QRect text = metrics.boundingRect(label->text());
    // The advance is the space the text takes up in a line, the bounding rectangle below the
    // extent of its drawn shape. Either can be the larger one, so the width has to hold both.
    QVERIFY2(
        label->width() >= metrics.horizontalAdvance(label->text()),
        qPrintable(
            QStringLiteral("%1 < %2").arg(label->width()).arg(metrics.horizontalAdvance(label->text()))));
    QVERIFY(label->width() >= text.width());
    QVERIFY(label->height() >= metrics.height());
    // Not larger than needed either: the label has exactly the size it asks for.
    QCOMPARE(label->size(), label->sizeHint());
}

QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
