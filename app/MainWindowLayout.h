#pragma once

#include <QColor>

class AdvancedPage;
class Anchors;
class CheckListBox;
class FileListModel;
class PictureBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QGroupBox;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QWidget;

// The main window's text colours, shared by the layout and the handlers that
// recolour fields.
namespace WindowColour {
inline const QColor Navy(0, 0, 128);
inline const QColor Blue(0, 0, 255);
inline const QColor Black(0, 0, 0);
inline const QColor Grey(128, 128, 128);
inline const QColor Red(255, 0, 0);
} // namespace WindowColour

// Edit fields draw their text in the Text role, labels and buttons in WindowText.
void setTextColour(QWidget* widget, const QColor& colour);

// The main window's designed layout: the notebook with its pages, every
// control placed, named and anchored. The window builds it once and its
// handlers reach the controls through the pointers kept here.
class MainWindowLayout
{
public:
    // Builds the pages onto window; the file list shows fileModel.
    void build(QWidget* window, FileListModel* fileModel);

    Anchors* m_anchors = nullptr;

    QTabWidget* pgcOrdavoMain = nullptr;
    QWidget* tbsOrdavo = nullptr;
    QWidget* tbcEinstellungen = nullptr;
    AdvancedPage* tbcErweitert = nullptr;
    QWidget* tbcHilfe = nullptr;

    PictureBox* imgAmpelROT = nullptr;
    PictureBox* imgAmpelGELB = nullptr;
    PictureBox* imgAmpelGRUEN = nullptr;
    QLineEdit* edtQuelle = nullptr;
    QLineEdit* edtZiel = nullptr;
    QPushButton* btnQuelleVerzeichnisWaehlen = nullptr;
    QPushButton* btnZielVerzeichnisWaehlen = nullptr;
    QPushButton* btnStart = nullptr;
    QGroupBox* grpbVorhandeneDateien = nullptr;
    PictureBox* imgDateilisteAktualisieren = nullptr;
    PictureBox* imgDateilisteAllesAuswaehlen = nullptr;
    PictureBox* imgDateilisteAllesAbwaehlen = nullptr;
    CheckListBox* clbDateien = nullptr;

    QCheckBox* chkOriginaldateienLoeschen = nullptr;
    QCheckBox* chkQuelllaufwerkAutomatischBestimmen = nullptr;
    QLineEdit* edtDateiendungen = nullptr;
    QLineEdit* edtZielordnerFormatierung = nullptr;
    QLabel* lblFormatVorschau = nullptr;
    QLabel* lblAnzahlFormatierungszeichen = nullptr;

    QTextEdit* redHilfeZuOrdavo = nullptr;
    QTextEdit* redFormatierungenHilfe = nullptr;

private:
    void buildMainPage(QWidget* page, FileListModel* fileModel);
    void buildSettingsPage(QWidget* page);
    void buildHelpPage(QWidget* page);
};
