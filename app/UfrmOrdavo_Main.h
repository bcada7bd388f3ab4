#pragma once

#include "app/MainWindowLayout.h"
#include "app/PendingDriveChanges.h"
#include "discovery/DriveDetectionPaths.h"
#include "platform/FileIdentity.h"
#include "platform/FormatSettings.h"

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <array>
#include <future>
#include <memory>
#include <vector>

class CardEjector;
class DriveWatcher;
class FileListModel;
class FileThumbnails;
class ImportRecordFile;
class QCheckBox;
class TransferListener;
struct TransferResult;
class QLineEdit;

// The program's one window: the source, target, file list and START on the
// first page, the settings on the second, the help on the third.
class TfrmOrdalvoMain : public QWidget, private MainWindowLayout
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
    // The second target on the page "Erweitert".
    void chkZweitesZielClick();
    void edtZweitesZielChange();
    void btnZweitesZielVerzeichnisWaehlenClick();

    // Thumbnails in the file list (an option on the page "Erweitert").
    void chkVorschaubilderClick();
    FileThumbnails* fileThumbnails() const { return m_thumbnails; }

    // Files imported before (an option on the page "Erweitert").
    void chkBereitsUebernommeneAbwaehlenClick();

    // Cards that come and go (options on the page "Erweitert").
    void chkKarteBeimEinsteckenUebernehmenClick();
    void DriveArrived(const QString& root);
    void DriveRemoved(const QString& root);
    void CardEjected(const QString& root, const QString& reason);

    QString lastRefreshedSource() const { return FLastRefreshedSource; }
    FileListModel* fileListModel() const { return m_fileModel; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void bindHandlers();

    void readImportRecordAhead();
    void colourByDirectory(QLineEdit* field);
    QString formatFolderName(const QString& pattern) const;
    QString sourceDrive(const QString& source) const;
    void ejectCard(const QString& source);
    // After a transfer, when a summary is asked for.
    void keepUntransferredChecked(const TransferResult& result, const QList<qsizetype>& taken);
    void showSummary(const TransferResult& result, bool cancelRequested, qint64 seconds,
                     const std::vector<std::unique_ptr<TransferListener>>& listeners);
    void applyDriveChanges();

    // Marks the window busy while it lives; once the window is free again the
    // drive changes that came meanwhile are applied.
    class BusySpan;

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
    // The names whose read was tried at start-up, and each setting's text
    // before the restore: a value the restore never reached is written at
    // close only when changed.
    QStringList m_settingsRead;
    QStringList m_settingsBeforeRestore;

    FileListModel* m_fileModel = nullptr;
    FileThumbnails* m_thumbnails = nullptr;

    // While a search, a transfer or a message after it runs, a card put in
    // or taken out waits until the window is free.
    bool m_busy = false;
    PendingDriveChanges m_pendingDriveChanges;
    DriveWatcher* m_driveWatcher = nullptr;
    CardEjector* m_cardEjector = nullptr;
    // Which file each entry of the last search named, so that START takes
    // only those files and not what has been put under their paths since.
    QHash<QString, FileIdentity> m_listedIdentities;
    // The record of imported files, read once and then only what is added.
    std::unique_ptr<ImportRecordFile> m_importRecord;
    std::future<void> m_importRecordRead;
};
