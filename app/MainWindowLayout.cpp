/*
 * Builds the main window's widget tree in code: a notebook with four pages, filled with panels,
 * groups and fields at fixed pixel positions. build() creates the anchor helper and the notebook
 * first, gives the pages their design size, and only then calls the page builders, whose
 * coordinates are measured at that size. Nearly every control is also registered with m_anchors,
 * together with the size its parent was designed at. Controls needed later are stored in the
 * class's pointers, the others stay local to the builders. No signal is connected here; that is
 * left to the users of those pointers.
 */
#include "app/MainWindowLayout.h"

#include "app/AdvancedPage.h"
#include "app/Anchors.h"
#include "app/CheckListBox.h"
#include "app/HelpSplitter.h"
#include "app/HelpTexts.h"
#include "app/Panel.h"
#include "app/PictureBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <limits>

using namespace WindowColour;

namespace {

// The size is in pixels, not points, so the text keeps its proportion to the pixel coordinates
// whatever the screen's logical DPI. Bold is the default; a light face needs an explicit false.
QFont tahoma(int pixels, bool bold = true)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont courierNew(int pixels)
{
    QFont font(QStringLiteral("Courier New"));
    // Steers Qt to another fixed-pitch family where Courier New is not installed.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

// Font and palette set here pass down to children that set none of their own. Children are placed
// from the box's outer corner, not from below the caption, so their y has to leave room for it.
QGroupBox* makeGroupBox(QWidget* parent, const QString& name, const QString& caption)
{
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    box->setFont(tahoma(13));
    setTextColour(box, Navy);
    return box;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QFont& font,
                  const QColor& colour)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Without this Qt guesses the format from the content, and a text that looks like markup would
    // be rendered instead of shown as it is.
    label->setTextFormat(Qt::PlainText);
    // A label draws its text at the top of its box, not centred in its height.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(font);
    setTextColour(label, colour);
    return label;
}

QLineEdit* makeEdit(QWidget* parent, const QString& name, const QFont& font, const QColor& colour)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFont(font);
    // A saved text of any length is shown and saved whole; the default of
    // 32,767 would cut it.
    edit->setMaxLength(std::numeric_limits<int>::max());
    setTextColour(edit, colour);
    return edit;
}

// The picture is named without folder and ending: "logo" becomes ":/pictures/logo.svg". The size
// is that of the drawing, not of the widget, which the caller places. A 66 x 99 picture in a box
// of 75 x 136 is centred there by PictureBox.
PictureBox* makePicture(QWidget* parent, const QString& name, const QString& picture, QSize size)
{
    auto* box = new PictureBox(parent);
    box->setObjectName(name);
    box->setPicture(QStringLiteral(":/pictures/") + picture + QStringLiteral(".svg"), size);
    return box;
}

QTextEdit* makeHelpText(QWidget* parent, const QString& name, const QStringList& lines, int pixels)
{
    auto* text = new QTextEdit(parent);
    text->setObjectName(name);
    text->setReadOnly(true);
    text->setAcceptRichText(false);
    text->setFont(tahoma(pixels));
    // Tab characters in the lines advance to multiples of 48 px. The distance is in pixels, so it
    // is the same for both help texts although their font sizes differ.
    text->setTabStopDistance(48);
    // Each list entry becomes a paragraph of its own; an empty entry gives a blank line.
    text->setPlainText(lines.join(u'\n'));
    return text;
}

// The notebook's pages are 676 x 486 in a notebook of 684 x 517: 4 px to the
// frame at the sides and bottom, 27 px for the tab row, whatever the style
// and the tab font would make of it.
class NotebookStyle : public QProxyStyle
{
public:
    static constexpr int TabRowHeight = 27;
    static constexpr int Margin = 4;

    // Replaces just the two rectangles that decide where the pages lie and leaves the others to
    // the base style. Both are derived from the widget's current size, so they follow when the
    // notebook is resized; without a widget the base style answers.
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        // The area of the page itself. At 684 x 517 it is 684 - 4 - 4 = 676 wide and 517 - 27 - 4
        // = 486 high, the size the page builders count on. Change a constant here and those
        // coordinates no longer fit.
        if (element == SE_TabWidgetTabContents && widget)
            return widget->rect().adjusted(Margin, TabRowHeight, -Margin, -Margin);
        // The frame around the page starts at 27 - 4 = 23, so it lies 4 px outside the contents at
        // the top as it does on the other sides.
        if (element == SE_TabWidgetTabPane && widget)
            return widget->rect().adjusted(0, TabRowHeight - Margin, 0, 0);
        return QProxyStyle::subElementRect(element, option, widget);
    }
};

// A read-only QTextEdit passes Tab on to the next control; the pattern help keeps it.
class KeepTabKey : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true ends the event before the watched widget sees it, so neither the widget nor
    // Qt's focus handling acts on the key.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Qt reports Shift+Tab as Backtab, so both have to be tested. With Ctrl held the key
            // goes through and keeps its usual handling.
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                !(key->modifiers() & Qt::ControlModifier))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Edit fields draw their text in the Text role, labels and buttons in WindowText.
void setTextColour(QWidget* widget, const QColor& colour)
{
    // Starts from a copy of the widget's palette, so roles such as the background stay as they
    // are. setColor() without a colour group sets all groups, so a disabled widget coloured here
    // keeps this colour instead of turning grey.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

// The control pointers are null until this has run, so handlers may use them only afterwards. The
// file model is merely handed on to the list on the first page.
void MainWindowLayout::build(QWidget* window, FileListModel* fileModel)
{
    window->setWindowTitle(QStringLiteral("Ordavo"));
    window->setFont(tahoma(13));
    // The same role as in makePanel(), so the panels match the window and stand out by their bevel
    // alone.
    window->setBackgroundRole(QPalette::Button);
    window->setAutoFillBackground(true);
    // The design size leaves 8 px around the notebook: 8 + 684 + 8 = 700 and 8 + 517 + 8 = 533.
    // The same numbers go to the notebook's attach() below and have to change together with these.
    window->resize(700, 533);

    // Has to exist before the notebook and the page builders, which all register with it.
    m_anchors = new Anchors(window);

    pgcOrdavoMain = new QTabWidget(window);
    pgcOrdavoMain->setObjectName(QStringLiteral("pgcOrdavoMain"));
    pgcOrdavoMain->setGeometry(8, 8, 684, 517);
    auto* notebookStyle = new NotebookStyle;
    // setStyle() does not take ownership, so the window is made the owner. The style has to live
    // as long as the notebook uses it. It is not passed on to child widgets, so the controls on
    // the pages keep the application's style.
    notebookStyle->setParent(window);
    pgcOrdavoMain->setStyle(notebookStyle);
    m_anchors->attach(pgcOrdavoMain, Anchors::All, QSize(700, 533));

    // The pages are created without a parent, because addTab() moves each into the notebook, which
    // then owns it. The order of the addTab() calls fixes the tab indexes, from 0 for the first
    // page to 3 for the help.
    tbsOrdavo = new QWidget;
    tbsOrdavo->setObjectName(QStringLiteral("tbsOrdavo"));
    tbcEinstellungen = new QWidget;
    tbcEinstellungen->setObjectName(QStringLiteral("tbcEinstellungen"));
    // This page has a class of its own and no builder here; it gets just its tab and the common
    // size.
    tbcErweitert = new AdvancedPage;
    tbcHilfe = new QWidget;
    tbcHilfe->setObjectName(QStringLiteral("tbcHilfe"));
    pgcOrdavoMain->addTab(tbsOrdavo, QStringLiteral("Ordavo"));
    pgcOrdavoMain->addTab(tbcEinstellungen, QStringLiteral("Einstellungen"));
    pgcOrdavoMain->addTab(tbcErweitert, QStringLiteral("Erweitert"));
    pgcOrdavoMain->addTab(tbcHilfe, QStringLiteral("Hilfe"));
    // The pages need their design size before they are filled, since the children are anchored
    // against 676 x 486 and the notebook may not have laid out its pages yet. The cast gives the
    // list one element type.
    for (QWidget* page : {tbsOrdavo, tbcEinstellungen, static_cast<QWidget*>(tbcErweitert), tbcHilfe})
        page->resize(676, 486);

    buildMainPage(tbsOrdavo, fileModel);
    buildSettingsPage(tbcEinstellungen);
    buildHelpPage(tbcHilfe);
    pgcOrdavoMain->setCurrentIndex(0);
}

// From top to bottom the page holds the header panel, the folder panel and, from y = 298, the file
// list with the lights and the start button to its right. The panels are 6 px apart: 3 + 97 = 100,
// next at 106; 106 + 186 = 292, next at 298. Among siblings the one created later lies on top, so
// the order of creation matters wherever controls overlap.
void MainWindowLayout::buildMainPage(QWidget* page, FileListModel* fileModel)
{
    const QSize pageSize(676, 486);
    // Positions a control in its parent and registers it for resizing. The last argument is the
    // design size of the direct parent, not of the page, so each level of nesting passes its own,
    // such as 670 x 97 for the header panel and 651 x 81 for a folder group.
    const auto place = [this](QWidget* w, int x, int y, int width, int height, int edges, QSize parent) {
        w->setGeometry(x, y, width, height);
        m_anchors->attach(w, edges, parent);
    };

    // Pictures and labels lie below the window controls of the same parent.
    imgAmpelROT =
        makePicture(page, QStringLiteral("imgAmpelROT"), QStringLiteral("ampel-rot"), QSize(66, 99));
    place(imgAmpelROT, 563, 298, 75, 136, Anchors::RightBottom, pageSize);
    imgAmpelGELB =
        makePicture(page, QStringLiteral("imgAmpelGELB"), QStringLiteral("ampel-gelb"), QSize(67, 99));
    place(imgAmpelGELB, 563, 298, 75, 136, Anchors::RightBottom, pageSize);
    imgAmpelGRUEN =
        makePicture(page, QStringLiteral("imgAmpelGRUEN"), QStringLiteral("ampel-gruen"), QSize(67, 99));
    place(imgAmpelGRUEN, 563, 297, 75, 136, Anchors::RightBottom, pageSize);
    // The three lights overlap almost completely, so whoever shows one has to hide the others. The
    // explicit hide() also keeps them dark when the window is first shown; otherwise they would
    // appear with their parent.
    for (PictureBox* light : {imgAmpelROT, imgAmpelGELB, imgAmpelGRUEN})
        light->hide();

    QFrame* pnlHauptueberschrift = makePanel(page, QStringLiteral("pnlHauptueberschrift"));
    place(pnlHauptueberschrift, 3, 3, 670, 97, Anchors::LeftTopRight, pageSize);
    {
        const QSize panel(670, 97);
        // Serves as the shadow of the blue lettering. It is created first and so lies underneath,
        // 5 px further right and down (100, 5 against 95, 0). Both labels are 570 px wide, centred
        // and anchored alike, which keeps the offset when the panel is widened.
        QLabel* grey = makeLabel(pnlHauptueberschrift, QStringLiteral("lblOrdavoSchriftzugGrau"),
                                 QStringLiteral("Ordavo"), tahoma(64), Grey);
        grey->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        place(grey, 100, 5, 570, 69, Anchors::LeftTopRight, panel);
        PictureBox* logo = makePicture(pnlHauptueberschrift, QStringLiteral("imgOrdavoLogo"),
                                       QStringLiteral("logo"), QSize(81, 81));
        place(logo, 8, 8, 81, 81, Anchors::LeftTop, panel);
        QLabel* blue = makeLabel(pnlHauptueberschrift, QStringLiteral("lblOrdavoSchriftzugBlau"),
                                 QStringLiteral("Ordavo"), tahoma(64), Blue);
        blue->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        place(blue, 95, 0, 570, 77, Anchors::LeftTopRight, panel);
    }

    QFrame* pnlQuelleZiel = makePanel(page, QStringLiteral("pnlQuelleZiel"));
    place(pnlQuelleZiel, 3, 106, 670, 186, Anchors::LeftTopRight, pageSize);
    // Fills one of the two equal folder groups. The edit and button parameters are references to
    // the class's pointers, so the call itself sets those members; what differs between the groups
    // is the picture and the names.
    const auto folderRow = [&](QGroupBox* box, const QString& picture, const QString& pictureName,
                               QLineEdit*& edit, const QString& editName, QPushButton*& button,
                               const QString& buttonName) {
        const QSize group(651, 81);
        PictureBox* sign = makePicture(box, pictureName, picture, QSize(48, 48));
        place(sign, 19, 21, 48, 48, Anchors::LeftTop, group);
        edit = makeEdit(box, editName, tahoma(13), Navy);
        // The field ends at 88 + 507 = 595 and the button starts at 601. The field is tied to both
        // sides and the button to the right one, so the 6 px between them stay when the group is
        // widened.
        place(edit, 88, 32, 507, 24, Anchors::LeftTopRight, group);
        button = new QPushButton(QStringLiteral("..."), box);
        button->setObjectName(buttonName);
        button->setFont(tahoma(13));
        setTextColour(button, Navy);
        place(button, 601, 32, 34, 25, Anchors::TopRight, group);
    };
    QGroupBox* grpbQuelle =
        makeGroupBox(pnlQuelleZiel, QStringLiteral("grpbQuelle"), QStringLiteral("Quelle:"));
    place(grpbQuelle, 8, 8, 651, 81, Anchors::LeftTopRight, QSize(670, 186));
    folderRow(grpbQuelle, QStringLiteral("quelle"), QStringLiteral("imgQuelle"), edtQuelle,
              QStringLiteral("edtQuelle"), btnQuelleVerzeichnisWaehlen,
              QStringLiteral("btnQuelleVerzeichnisWaehlen"));
    QGroupBox* grpbZiel = makeGroupBox(pnlQuelleZiel, QStringLiteral("grpbZiel"), QStringLiteral("Ziel:"));
    place(grpbZiel, 8, 95, 651, 81, Anchors::LeftTopRight, QSize(670, 186));
    folderRow(grpbZiel, QStringLiteral("ziel"), QStringLiteral("imgZiel"), edtZiel, QStringLiteral("edtZiel"),
              btnZielVerzeichnisWaehlen, QStringLiteral("btnZielVerzeichnisWaehlen"));

    // The ampersand makes S the button's mnemonic, Alt+S where the platform supports it.
    btnStart = new QPushButton(QStringLiteral("&START"), page);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    // Nothing can be started until a handler enables the button.
    btnStart->setEnabled(false);
    place(btnStart, 531, 440, 142, 37, Anchors::RightBottom, pageSize);

    QFrame* pnlDateiliste = makePanel(page, QStringLiteral("pnlDateiliste"));
    // This is the one panel of the page tied to all sides, so extra height goes to the file list.
    // Its lower edge, 298 + 179 = 477, lines up with that of the start button, 440 + 37.
    place(pnlDateiliste, 3, 298, 522, 179, Anchors::All, pageSize);
    grpbVorhandeneDateien = makeGroupBox(pnlDateiliste, QStringLiteral("grpbVorhandeneDateien"),
                                         QStringLiteral("vorhandene Dateien:"));
    place(grpbVorhandeneDateien, 8, 8, 506, 162, Anchors::All, QSize(522, 179));
    {
        const QSize group(506, 162);
        imgDateilisteAktualisieren =
            makePicture(grpbVorhandeneDateien, QStringLiteral("imgDateilisteAktualisieren"),
                        QStringLiteral("aktualisieren"), QSize(41, 41));
        imgDateilisteAktualisieren->setToolTip(QStringLiteral("Dateiliste aktualisieren"));
        place(imgDateilisteAktualisieren, 456, 16, 41, 41, Anchors::TopRight, group);
        imgDateilisteAllesAuswaehlen =
            makePicture(grpbVorhandeneDateien, QStringLiteral("imgDateilisteAllesAuswaehlen"),
                        QStringLiteral("plus"), QSize(41, 41));
        imgDateilisteAllesAuswaehlen->setToolTip(QStringLiteral("alles auswählen"));
        place(imgDateilisteAllesAuswaehlen, 456, 63, 41, 41, Anchors::TopRight, group);
        imgDateilisteAllesAbwaehlen =
            makePicture(grpbVorhandeneDateien, QStringLiteral("imgDateilisteAllesAbwaehlen"),
                        QStringLiteral("minus"), QSize(41, 41));
        imgDateilisteAllesAbwaehlen->setToolTip(QStringLiteral("alles Abwählen"));
        place(imgDateilisteAllesAbwaehlen, 456, 110, 41, 43, Anchors::TopRight, group);
        // A PictureBox emits clicked() only once it has been made clickable; without this the
        // three would stay plain images.
        for (PictureBox* button :
             {imgDateilisteAktualisieren, imgDateilisteAllesAuswaehlen, imgDateilisteAllesAbwaehlen})
            button->setClickable(true);
    }
    // The list is a child of the panel, not of the group box it appears in, so its coordinates
    // count from the panel: x = 19 is 11 px inside the group, which starts at 8. It has to be
    // created after the group to lie on top of it. Its right edge, 19 + 439 = 458, stays clear of
    // the picture buttons at 8 + 456 = 464.
    clbDateien = new CheckListBox(pnlDateiliste);
    clbDateien->setObjectName(QStringLiteral("clbDateien"));
    // A screen reader names the list by its group; the group's title carries a count.
    clbDateien->setAccessibleName(QStringLiteral("vorhandene Dateien"));
    clbDateien->setFileModel(fileModel);
    place(clbDateien, 19, 32, 439, 130, Anchors::All, QSize(522, 179));

    // Keyboard order within the page.
    QWidget::setTabOrder(edtQuelle, btnQuelleVerzeichnisWaehlen);
    // Each call puts its second widget right after its first, so the calls form a chain and have
    // to run in this order.
    QWidget::setTabOrder(btnQuelleVerzeichnisWaehlen, edtZiel);
    QWidget::setTabOrder(edtZiel, btnZielVerzeichnisWaehlen);
    QWidget::setTabOrder(btnZielVerzeichnisWaehlen, btnStart);
    QWidget::setTabOrder(btnStart, clbDateien);
}

// Three panels lie below each other, 6 px apart: 3 + 126 = 129, next at 135; 135 + 130 = 265, next
// at 271; 271 + 212 = 483, 3 px above the end of the page. All are tied to the top, so a new
// height for one means moving those below it.
void MainWindowLayout::buildSettingsPage(QWidget* page)
{
    const QSize pageSize(676, 486);
    const auto place = [this](QWidget* w, int x, int y, int width, int height, int edges, QSize parent) {
        w->setGeometry(x, y, width, height);
        m_anchors->attach(w, edges, parent);
    };

    QFrame* pnlEinstellungenAllgemein = makePanel(page, QStringLiteral("pnlEinstellungenAllgemein"));
    place(pnlEinstellungenAllgemein, 3, 3, 670, 126, Anchors::LeftTopRight, pageSize);
    QGroupBox* grpEinstellungenAllgemein =
        makeGroupBox(pnlEinstellungenAllgemein, QStringLiteral("grpEinstellungenAllgemein"),
                     QStringLiteral("Allgemeine Einstellungen:"));
    place(grpEinstellungenAllgemein, 8, 8, 657, 105, Anchors::All, QSize(670, 126));
    chkOriginaldateienLoeschen = new QCheckBox(
        QStringLiteral("Originaldateien von \"QUELLE\" nach kopieren löschen "), grpEinstellungenAllgemein);
    chkOriginaldateienLoeschen->setObjectName(QStringLiteral("chkOriginaldateienLoeschen"));
    chkQuelllaufwerkAutomatischBestimmen =
        new QCheckBox(QStringLiteral("Quelllaufwerk automatisch bestimmen (1stes USB-Laufwerk)"),
                      grpEinstellungenAllgemein);
    chkQuelllaufwerkAutomatischBestimmen->setObjectName(
        QStringLiteral("chkQuelllaufwerkAutomatischBestimmen"));
    for (QCheckBox* box : {chkOriginaldateienLoeschen, chkQuelllaufwerkAutomatischBestimmen}) {
        box->setFont(tahoma(13));
        // Overrides the navy that the group box would pass down.
        setTextColour(box, Black);
    }
    place(chkOriginaldateienLoeschen, 16, 32, 638, 17, Anchors::LeftTopRight, QSize(657, 105));
    place(chkQuelllaufwerkAutomatischBestimmen, 16, 64, 638, 17, Anchors::LeftTopRight, QSize(657, 105));

    QFrame* pnlDateiendungen = makePanel(page, QStringLiteral("pnlDateiendungen"));
    place(pnlDateiendungen, 3, 135, 670, 130, Anchors::LeftTopRight, pageSize);
    QGroupBox* grpbDateiendungen =
        makeGroupBox(pnlDateiendungen, QStringLiteral("grpbDateiendungen"), QStringLiteral("Dateitypen:"));
    place(grpbDateiendungen, 8, 8, 657, 113, Anchors::All, QSize(670, 130));
    {
        const QSize group(657, 113);
        PictureBox* camera = makePicture(grpbDateiendungen, QStringLiteral("imgDateiendungen"),
                                         QStringLiteral("kamera"), QSize(48, 48));
        place(camera, 16, 37, 48, 48, Anchors::LeftTop, group);
        QLabel* lblDateiendungen =
            makeLabel(grpbDateiendungen, QStringLiteral("lblDateiendungen"),
                      QStringLiteral("zu kopierende Dateitypen anhand Dateiendungen,  durch KOMMA getrennt:"),
                      tahoma(13), Black);
        place(lblDateiendungen, 80, 32, 490, 16, Anchors::LeftTop, group);
        QLabel* label1 = makeLabel(grpbDateiendungen, QStringLiteral("Label1"),
                                   QStringLiteral("(z.B. \"JPG, BMP, MOV, AVI\")"), tahoma(11, false), Grey);
        // Sized to its text, so that no face cuts off its closing bracket.
        label1->adjustSize();
        // Uses the size adjustSize() has just computed, so the two calls cannot be swapped.
        place(label1, 232, 53, label1->width(), label1->height(), Anchors::LeftTop, group);
        edtDateiendungen =
            makeEdit(grpbDateiendungen, QStringLiteral("edtDateiendungen"), courierNew(13), Blue);
        place(edtDateiendungen, 80, 72, 561, 24, Anchors::LeftTopRight, group);
    }

    QFrame* panel1 = makePanel(page, QStringLiteral("Panel1"));
    place(panel1, 3, 271, 670, 212, Anchors::LeftTopRight, pageSize);
    QGroupBox* grpbZielordnerFormat =
        makeGroupBox(panel1, QStringLiteral("grpbZielordnerFormat"), QStringLiteral("Zielordner-Format:"));
    place(grpbZielordnerFormat, 8, 8, 657, 194, Anchors::All, QSize(670, 212));
    {
        const QSize group(657, 194);
        PictureBox* watch = makePicture(grpbZielordnerFormat, QStringLiteral("imgZielordnerFormatierung"),
                                        QStringLiteral("uhr"), QSize(48, 48));
        place(watch, 16, 37, 48, 48, Anchors::LeftTop, group);
        QLabel* label2 = makeLabel(
            grpbZielordnerFormat, QStringLiteral("Label2"),
            QStringLiteral("Format des neuen Ordners im Zielordner, der alle Dateien enthalten wird:"),
            tahoma(13), Black);
        place(label2, 80, 32, 473, 16, Anchors::LeftTop, group);
        QFrame* panel2 = makePanel(grpbZielordnerFormat, QStringLiteral("Panel2"));
        setTextColour(panel2, Navy);
        place(panel2, 16, 104, 625, 73, Anchors::LeftTopRight, group);
        const QSize inner(625, 73);
        QLabel* label3 =
            makeLabel(panel2, QStringLiteral("Label3"), QStringLiteral("Vorschau:"), tahoma(13), Navy);
        place(label3, 6, 12, 66, 16, Anchors::LeftTop, inner);
        // Empty until a preview is set. The label keeps its place and width whatever the length of
        // the text.
        lblFormatVorschau =
            makeLabel(panel2, QStringLiteral("lblFormatVorschau"), QString(), tahoma(16), Black);
        place(lblFormatVorschau, 120, 12, 497, 27, Anchors::LeftTopRight, inner);
        QLabel* label4 =
            makeLabel(panel2, QStringLiteral("Label4"), QStringLiteral("Anzahl Zeichen:"), tahoma(13), Navy);
        place(label4, 6, 45, 102, 16, Anchors::LeftTop, inner);
        lblAnzahlFormatierungszeichen = makeLabel(panel2, QStringLiteral("lblAnzahlFormatierungszeichen"),
                                                  QStringLiteral("0"), tahoma(13), Black);
        // Sized to its text instead of being anchored. adjustSize() measures the "0" of the
        // moment, so code that sets a longer number has to call it again.
        lblAnzahlFormatierungszeichen->move(120, 45);
        lblAnzahlFormatierungszeichen->adjustSize();
        edtZielordnerFormatierung =
            makeEdit(grpbZielordnerFormat, QStringLiteral("edtZielordnerFormatierung"), courierNew(13), Blue);
        place(edtZielordnerFormatierung, 80, 56, 561, 24, Anchors::LeftTopRight, group);
    }

    QWidget::setTabOrder(chkOriginaldateienLoeschen, chkQuelllaufwerkAutomatischBestimmen);
    QWidget::setTabOrder(chkQuelllaufwerkAutomatischBestimmen, edtDateiendungen);
    QWidget::setTabOrder(edtDateiendungen, edtZielordnerFormatierung);
}

// HelpSplitter supplies two panels: the general help goes into the upper one, the help on patterns
// into the lower. The pictures keep their corner and need no anchoring; the texts are anchored on
// all sides and follow the panels as these change size.
void MainWindowLayout::buildHelpPage(QWidget* page)
{
    auto* splitter = new HelpSplitter(page);
    QFrame* pnlHilfe = splitter->upperPanel();
    QFrame* pnlHilfeFormatierungen = splitter->lowerPanel();

    PictureBox* info =
        makePicture(pnlHilfe, QStringLiteral("imgOrdalvoHilfe"), QStringLiteral("info"), QSize(81, 81));
    info->setGeometry(8, 8, 81, 81);
    redHilfeZuOrdavo = makeHelpText(pnlHilfe, QStringLiteral("redHilfeZuOrdavo"), HelpTexts::general(), 16);
    redHilfeZuOrdavo->setLineWrapMode(QTextEdit::WidgetWidth);
    redHilfeZuOrdavo->setGeometry(95, 8, 574, 216);
    // The design height of the upper panel is 230 and that of the lower 253, together 483 of the
    // page's 486 px.
    m_anchors->attach(redHilfeZuOrdavo, Anchors::All, QSize(676, 230));

    PictureBox* watch = makePicture(pnlHilfeFormatierungen, QStringLiteral("imgHilfeFormatierungen"),
                                    QStringLiteral("uhr-frage"), QSize(81, 81));
    watch->setGeometry(8, 8, 81, 81);
    redFormatierungenHilfe = makeHelpText(pnlHilfeFormatierungen, QStringLiteral("redFormatierungenHilfe"),
                                          HelpTexts::patterns(), 15);
    // Each line stays one line on screen, unlike the general help, which wraps; the scroll bar
    // reaches what does not fit.
    redFormatierungenHilfe->setLineWrapMode(QTextEdit::NoWrap);
    redFormatierungenHilfe->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    redFormatierungenHilfe->setTabChangesFocus(false);
    // The filter is a child of the text it watches, so both go together.
    redFormatierungenHilfe->installEventFilter(new KeepTabKey(redFormatierungenHilfe));
    redFormatierungenHilfe->setGeometry(95, 8, 574, 233);
    m_anchors->attach(redFormatierungenHilfe, Anchors::All, QSize(676, 253));
    // Tab leads from the general help to the pattern help, where the filter holds it.
    redHilfeZuOrdavo->setTabChangesFocus(true);
    QWidget::setTabOrder(redHilfeZuOrdavo, redFormatierungenHilfe);
}
