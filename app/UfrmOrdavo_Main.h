#pragma once

#include "discovery/DriveDetectionPaths.h"
#include "platform/FormatSettings.h"

#include <QStringList>
#include <QWidget>
#include <array>

class Anchors;
class CheckListBox;
class FileListModel;
class PictureBox;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;

// The program's one window: the source, target, file list and START on the
// first page, the settings on the second, the help on the third.
class TfrmOrdalvoMain : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmOrdalvoMain(
        QWidget* parent = nullptr, DriveDetectionPaths drivePaths = {},
        const TFormatSettings& formatSettings = TFormatSettings::fromLocale(QLocale::system()));
    ~TfrmOrdalvoMain() override;

    // Window events.
    void FormCreate();
    void FormClose();

    // Readiness.
    void UpdateStatus();
    qsizetype CheckedCount() const;

    // Change and click handlers.
    void edtQuelleChange();
    void edtZielChange();
    void edtDateiendungenChange();
    void edtZielordnerFormatierungChange();
    void clbDateienClickCheck();
    void imgDateilisteAktualisierenClick();
    void imgDateilisteAllesAuswaehlenClick();
    void imgDateilisteAllesAbwaehlenClick();
    void btnStartClick();
    void btnQuelleVerzeichnisWaehlenClick();
    void btnZielVerzeichnisWaehlenClick();

    QString lastRefreshedSource() const { return FLastRefreshedSource; }
    FileListModel* fileListModel() const { return m_fileModel; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void buildMainPage(QWidget* page);
    void buildSettingsPage(QWidget* page);
    void buildHelpPage(QWidget* page);
    void bindHandlers();

    void colourByDirectory(QLineEdit* field);
    QString formatFolderName(const QString& pattern) const;

    DriveDetectionPaths m_drivePaths;
    TFormatSettings m_formatSettings;
    QString FLastRefreshedSource;

    // One saved setting: its value name and the field or box that holds it.
    struct SavedSetting
    {
        QString name;
        QLineEdit* edit = nullptr;
        QCheckBox* box = nullptr;
        void restore(const QString& stored) const;
        QString savedText() const;
    };
    std::array<SavedSetting, 6> savedSettings() const;
    // The names read at start-up, and each setting's text before the restore:
    // a value that was never read is written at close only when changed.
    QStringList m_settingsRead;
    QStringList m_settingsBeforeRestore;

    Anchors* m_anchors = nullptr;
    FileListModel* m_fileModel = nullptr;

    QTabWidget* pgcOrdavoMain = nullptr;
    QWidget* tbsOrdavo = nullptr;
    QWidget* tbcEinstellungen = nullptr;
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
};
