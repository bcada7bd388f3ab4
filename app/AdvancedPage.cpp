/*
 * Builds a scrolling page of on/off options and supplies the listeners that two of them ask for.
 * The constructor sets up the column behind m_sections first, then alternates between two helpers:
 * addSection makes a framed group with a picture and an empty column, and addOption looks that
 * column up again to fill it with a check box, its explanation and room for more controls. Check
 * boxes made this way are registered with m_settings on the spot. transferListeners reads the
 * boxes for the import record and the checksum list and turns the checked ones into listener
 * objects.
 */
#include "app/AdvancedPage.h"

#include "app/MainWindowLayout.h"
#include "app/Panel.h"
#include "app/PictureBox.h"
#include "history/ChecksumList.h"
#include "history/ImportRecord.h"
#include "history/ImportRecordWriter.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <limits>

namespace {

// The size is in pixels, not points, so the text keeps its proportion to the fixed pixel sizes on
// this page whatever font resolution the system reports.
QFont tahoma(int pixels, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The check box's text starts this far right of the box itself; the
// explanation lines up with it.
constexpr int TextIndent = 20;

// A program that checks the list where the user is.
QString checksumTool()
{
#ifdef Q_OS_WIN
    // Windows brings none; xxHash's own tool reads the list when told its kind.
    return QStringLiteral("\"xxhsum.exe -H2 -c Ordavo.xxh128\" (xxHash) oder jedem Programm für XXH128");
#else
    return QStringLiteral("\"xxh128sum -c Ordavo.xxh128\"");
#endif
}

} // namespace

// The order of the calls below is the order on the page. Sections and options can only be added
// once m_sections holds its column, so the scroll area is built first.
AdvancedPage::AdvancedPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tbcErweitert"));

    // More options than the page's height scroll; the page looks the same
    // as the settings page as long as they fit.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scbErweitert"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The content takes the viewport's width, so long explanations wrap instead of running out to
    // the right, where no scroll bar would reach them.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    // Given content as its parent here, so addSection can get back to that widget through
    // m_sections->parentWidget().
    m_sections = new QVBoxLayout(content);
    m_sections->setContentsMargins(3, 3, 3, 3);
    m_sections->setSpacing(6);
    // This stretch has to stay the last item, because addSection inserts at count() - 1. With only
    // the stretch, count() is 1 and the first panel goes to index 0; the next finds 2 and goes to
    // index 1.
    m_sections->addStretch(1);
    scroll->setWidget(content);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(scroll);

    QGroupBox* list = addSection(QStringLiteral("Vorschaubilder"), QStringLiteral("Dateiliste:"),
                                 QStringLiteral("vorschaubilder"));
    chkVorschaubilder =
        addOption(list, QStringLiteral("chkVorschaubilder"),
                  QStringLiteral("Vorschaubilder in der Dateiliste zeigen"),
                  QStringLiteral("Die Dateiliste zeigt jede Datei als Kachel mit einem kleinen Bild; "
                                 "Eingabe oder Doppelklick öffnet eine große Vorschau."),
                  QStringLiteral("VorschaubilderZeigen"))
            .box;

    QGroupBox* imported =
        addSection(QStringLiteral("BereitsUebernommene"), QStringLiteral("Bereits übernommene Dateien:"),
                   QStringLiteral("archiv"));
    // The path is put into the text once, while the page is built. It comes from the same function
    // that transferListeners uses, so the text names the file the record writer is given; the
    // native separators are for display only.
    chkBereitsUebernommeneAbwaehlen =
        addOption(
            imported, QStringLiteral("chkBereitsUebernommeneAbwaehlen"),
            QStringLiteral("Bereits übernommene Dateien nicht wieder anhaken"),
            QStringLiteral("Ordavo merkt sich jede übernommene Datei (Name, Größe, Änderungszeit). Beim "
                           "Aktualisieren der Dateiliste sind sie grau und nicht angehakt; anhaken "
                           "lassen sie sich weiterhin. Die Liste steht in der Datei \"%1\".")
                .arg(QDir::toNativeSeparators(ImportRecord::defaultPath())),
            QStringLiteral("BereitsUebernommeneAbwaehlen"))
            .box;

    QGroupBox* checksums = addSection(QStringLiteral("Pruefsummenliste"), QStringLiteral("Prüfsummenliste:"),
                                      QStringLiteral("pruefsumme"));
    chkPruefsummenliste =
        addOption(
            checksums, QStringLiteral("chkPruefsummenliste"),
            QStringLiteral("Prüfsummenliste im Zielordner anlegen"),
            QStringLiteral("Jeder Zielordner erhält neben den Kopien die Datei \"Ordavo.xxh128\" mit der "
                           "Prüfsumme jeder übernommenen Datei. Prüfen lässt sich der Ordner damit "
                           "jederzeit, z.B. mit %1.")
                .arg(checksumTool()),
            QStringLiteral("PruefsummenlisteAnlegen"))
            .box;

    QGroupBox* backup = addSection(QStringLiteral("ZweitesZiel"), QStringLiteral("Zweites Ziel:"),
                                   QStringLiteral("sicherung"));
    // Kept whole, unlike the other options, because the folder row below goes into its extras.
    const Option second = addOption(
        backup, QStringLiteral("chkZweitesZiel"),
        QStringLiteral("Zusätzlich auf ein zweites Ziel kopieren (Sicherung)"),
        QStringLiteral("Jede Datei wird beim Übertragen auch in einen gleich benannten Ordner unter "
                       "diesem Ziel kopiert und dort geprüft. Beim Verschieben wird ein Original erst "
                       "gelöscht, wenn beide Kopien geprüft sind."),
        QStringLiteral("ZweitesZielVerwenden"));
    chkZweitesZiel = second.box;
    // The folder as the target folder is chosen on the main page.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(6);
    edtZweitesZiel = new QLineEdit(backup);
    edtZweitesZiel->setObjectName(QStringLiteral("edtZweitesZiel"));
    edtZweitesZiel->setFont(tahoma(13, false));
    // QLineEdit stops at 32767 characters by default and would cut off anything longer; this lifts
    // the limit.
    edtZweitesZiel->setMaxLength(std::numeric_limits<int>::max());
    edtZweitesZiel->setFixedHeight(24);
    setTextColour(edtZweitesZiel, WindowColour::Navy);
    row->addWidget(edtZweitesZiel, 1);
    btnZweitesZielVerzeichnisWaehlen = new QPushButton(QStringLiteral("..."), backup);
    btnZweitesZielVerzeichnisWaehlen->setObjectName(QStringLiteral("btnZweitesZielVerzeichnisWaehlen"));
    btnZweitesZielVerzeichnisWaehlen->setFont(tahoma(13, false));
    btnZweitesZielVerzeichnisWaehlen->setFixedSize(34, 25);
    setTextColour(btnZweitesZielVerzeichnisWaehlen, WindowColour::Navy);
    row->addWidget(btnZweitesZielVerzeichnisWaehlen);
    second.extras->addLayout(row);
    // The folder has a value name of its own, next to ZweitesZielVerwenden for the check box, so
    // the switch and the path are two separate settings.
    m_settings.addText(QStringLiteral("ZweitesZiel"), edtZweitesZiel);

    QGroupBox* folders = addSection(QStringLiteral("OrdnerNachAufnahmedatum"), QStringLiteral("Zielordner:"),
                                    QStringLiteral("kalender"));
    chkOrdnerNachAufnahmedatum =
        addOption(
            folders, QStringLiteral("chkOrdnerNachAufnahmedatum"),
            QStringLiteral("Ordner nach Aufnahmedatum benennen (statt nach dem Zeitpunkt der Übertragung)"),
            QStringLiteral("Der Zielordner wird für jede Datei einzeln benannt, nach ihrem Aufnahmedatum "
                           "(ohne Aufnahmedatum nach ihrer Änderungszeit)."),
            QStringLiteral("OrdnerNachAufnahmedatum"))
            .box;

    QGroupBox* card = addSection(QStringLiteral("Speicherkarte"), QStringLiteral("Speicherkarte:"),
                                 QStringLiteral("speicherkarte"));
    chkKarteBeimEinsteckenUebernehmen =
        addOption(card, QStringLiteral("chkKarteBeimEinsteckenUebernehmen"),
                  QStringLiteral("Eingesteckte Karte sofort als Quelle übernehmen"),
                  QStringLiteral("Wird eine Karte oder ein USB-Stick eingesteckt, während Ordavo läuft, wird "
                                 "das Laufwerk zur Quelle und die Dateiliste aktualisiert. Die Übertragung "
                                 "startet erst mit START."),
                  QStringLiteral("KarteBeimEinsteckenUebernehmen"))
            .box;
    // The second option in this section. The first left three items in the column (box,
    // explanation, extras), so addOption puts a gap of 8 pixels before this one.
    chkKarteDanachAuswerfen =
        addOption(card, QStringLiteral("chkKarteDanachAuswerfen"),
                  QStringLiteral("Karte nach erfolgreicher Übertragung auswerfen"),
                  QStringLiteral("Ist jede Datei übertragen, wird die Karte abgemeldet und ausgeworfen; sie "
                                 "kann dann gefahrlos entnommen werden. Ging eine Datei nicht, bleibt die "
                                 "Karte, wie sie ist."),
                  QStringLiteral("KarteDanachAuswerfen"))
            .box;

    QGroupBox* transfer =
        addSection(QStringLiteral("Uebertragung"), QStringLiteral("Übertragung:"), QStringLiteral("info"));
    chkZusammenfassungZeigen =
        addOption(transfer, QStringLiteral("chkZusammenfassungZeigen"),
                  QStringLiteral("Nach der Übertragung eine Zusammenfassung zeigen"),
                  QStringLiteral("Am Ende jeder Übertragung sagt eine Meldung, was wohin übertragen wurde; "
                                 "nicht übertragene Dateien bleiben angehakt."),
                  QStringLiteral("ZusammenfassungZeigen"))
            .box;
}

// Nests panel, group box and grid, with the picture in cell (0, 0) and the options column in cell
// (0, 1). The returned group box is what addOption takes; it belongs to the panel, so the caller
// must not delete it.
QGroupBox* AdvancedPage::addSection(const QString& name, const QString& caption, const QString& picture)
{
    QWidget* content = m_sections->parentWidget();
    QFrame* panel = makePanel(content, QStringLiteral("pnl") + name);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(8, 8, 5, 8);

    auto* group = new QGroupBox(caption, panel);
    group->setObjectName(QStringLiteral("grpb") + name);
    group->setFont(tahoma(13, true));
    setTextColour(group, WindowColour::Navy);
    panelLayout->addWidget(group);

    // The picture on the left, the options in a column beside it.
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 8, 16, 8);
    grid->setHorizontalSpacing(16);
    grid->setColumnStretch(1, 1);
    auto* sign = new PictureBox(group);
    sign->setObjectName(QStringLiteral("img") + name);
    sign->setPicture(QStringLiteral(":/pictures/") + picture + QStringLiteral(".svg"), QSize(48, 48));
    sign->setFixedSize(48, 48);
    grid->addWidget(sign, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* options = new QVBoxLayout;
    options->setSpacing(2);
    grid->addLayout(options, 0, 1);

    // Before the stretch that keeps the panels at the top.
    m_sections->insertWidget(m_sections->count() - 1, panel);
    return group;
}

AdvancedPage::Option AdvancedPage::addOption(QGroupBox* section, const QString& boxName,
                                             const QString& caption, const QString& explanation,
                                             const QString& valueName)
{
    // Both casts are unchecked: section must be a group box from addSection, which has a grid with
    // a column layout in cell (0, 1). Moving that column means changing this lookup too.
    auto* grid = static_cast<QGridLayout*>(section->layout());
    auto* options = static_cast<QVBoxLayout*>(grid->itemAtPosition(0, 1)->layout());
    if (options->count() > 0)
        options->addSpacing(8);

    Option option;
    option.box = new QCheckBox(caption, section);
    option.box->setObjectName(boxName);
    option.box->setFont(tahoma(13, true));
    setTextColour(option.box, WindowColour::Black);
    options->addWidget(option.box);

    auto* text = new QLabel(explanation, section);
    // boxName needs a prefix of three letters, which is swapped here: "chkPruefsummenliste" gives
    // "lblPruefsummenliste".
    text->setObjectName(QStringLiteral("lbl") + boxName.mid(3));
    // Without this QLabel guesses whether a text is rich text; an explanation may hold a file
    // path, whose characters must show as they are.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(tahoma(11, false));
    setTextColour(text, WindowColour::Grey);
    text->setContentsMargins(TextIndent, 0, 0, 0);
    options->addWidget(text);

    // Made for every option, so a caller can add to it without checking for null. Its left margin
    // equals the explanation's, so added controls line up with the text.
    option.extras = new QVBoxLayout;
    option.extras->setContentsMargins(TextIndent, 0, 0, 0);
    options->addLayout(option.extras);

    m_settings.add(valueName, option.box);
    return option;
}

// Builds new objects on each call from the state of the boxes at that moment, and the caller owns
// them. Checking or unchecking a box later doesn't change a list already handed out. With both
// boxes checked the record writer comes before the checksum list; with neither the result is
// empty.
std::vector<std::unique_ptr<TransferListener>> AdvancedPage::transferListeners() const
{
    std::vector<std::unique_ptr<TransferListener>> listeners;
    if (chkBereitsUebernommeneAbwaehlen->isChecked())
        listeners.push_back(std::make_unique<ImportRecordWriter>(ImportRecord::defaultPath()));
    if (chkPruefsummenliste->isChecked())
        listeners.push_back(std::make_unique<ChecksumList>());
    return listeners;
}
