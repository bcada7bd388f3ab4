#include "app/UfrmOrdavo_Main.h"

#include "app/AdvancedPage.h"
#include "app/BusyRunner.h"
#include "app/CheckListBox.h"
#include "app/ErrorReport.h"
#include "app/FileThumbnails.h"
#include "app/PictureBox.h"
#include "app/ProgressTexts.h"
#include "core/Readiness.h"
#include "discovery/DriveWatcher.h"
#include "discovery/FileListModel.h"
#include "discovery/UDrive.h"
#include "discovery/UGetFiles.h"
#include "history/ImportRecord.h"
#include "history/ImportRecordFile.h"
#include "history/ImportedFilesFinder.h"
#include "metadata/MediaCaptureDate.h"
#include "platform/Clock.h"
#include "platform/DateTimeToString.h"
#include "platform/SysUtils.h"
#include "platform/TStrings.h"
#include "settings/URegistry.h"
#include "shell/UGetFolderDialog.h"
#include "transfer/CaptureDateFolders.h"
#include "transfer/TransferListener.h"
#include "transfer/TransferSummary.h"
#include "transfer/UFileCopy.h"

#ifdef Q_OS_WIN
#include "discovery/WindowsCardEjector.h"
#else
#include "discovery/UDisksCardEjector.h"
#endif

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <atomic>
#include <future>
#include <optional>

namespace {

using WindowColour::Black;
using WindowColour::Navy;
using WindowColour::Red;

const QString OptionYes = QStringLiteral("1");

// Whether a folder lies on the drive with this root ("/media/anna/KARTE/", "E:\\").
bool liesOn(const QString& folder, const QString& root)
{
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity nameCase = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity nameCase = Qt::CaseSensitive;
#endif
    return !root.isEmpty() && QDir::fromNativeSeparators(SysUtils::includeTrailingPathDelimiter(folder))
                                  .startsWith(QDir::fromNativeSeparators(root), nameCase);
}
const QString OptionNo = QStringLiteral("0");

} // namespace

class TfrmOrdalvoMain::BusySpan
{
public:
    explicit BusySpan(TfrmOrdalvoMain& window)
        : m_window(window), m_wasBusy(std::exchange(window.m_busy, true))
    {}
    ~BusySpan()
    {
        m_window.m_busy = m_wasBusy;
        // After the handler that made the window busy has returned.
        if (!m_wasBusy && !m_window.m_pendingDriveChanges.isEmpty())
            QTimer::singleShot(0, &m_window, [window = &m_window] {
                ErrorReport::guarded([window] { window->applyDriveChanges(); });
            });
    }
    BusySpan(const BusySpan&) = delete;
    BusySpan& operator=(const BusySpan&) = delete;

private:
    TfrmOrdalvoMain& m_window;
    const bool m_wasBusy;
};

TfrmOrdalvoMain::TfrmOrdalvoMain(QWidget* parent, DriveDetectionPaths drivePaths,
                                 const TFormatSettings& formatSettings)
    : QWidget(parent), m_drivePaths(std::move(drivePaths)), m_formatSettings(formatSettings)
{
    setObjectName(QStringLiteral("frmOrdalvoMain"));
    m_fileModel = new FileListModel(this);
    build(this, m_fileModel);
    m_thumbnails = new FileThumbnails(clbDateien, m_fileModel, this);
    bindHandlers();
    ErrorReport::guarded([this] { FormCreate(); });
}

TfrmOrdalvoMain::~TfrmOrdalvoMain() = default;

void TfrmOrdalvoMain::bindHandlers()
{
    const auto bind = [this](auto* sender, auto signal, void (TfrmOrdalvoMain::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { ErrorReport::guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(edtQuelle, &QLineEdit::textChanged, &TfrmOrdalvoMain::edtQuelleChange);
    bind(edtZiel, &QLineEdit::textChanged, &TfrmOrdalvoMain::edtZielChange);
    bind(edtDateiendungen, &QLineEdit::textChanged, &TfrmOrdalvoMain::edtDateiendungenChange);
    bind(edtZielordnerFormatierung, &QLineEdit::textChanged,
         &TfrmOrdalvoMain::edtZielordnerFormatierungChange);
    bind(m_fileModel, &FileListModel::clickCheck, &TfrmOrdalvoMain::clbDateienClickCheck);
    bind(imgDateilisteAktualisieren, &PictureBox::clicked, &TfrmOrdalvoMain::imgDateilisteAktualisierenClick);
    bind(imgDateilisteAllesAuswaehlen, &PictureBox::clicked,
         &TfrmOrdalvoMain::imgDateilisteAllesAuswaehlenClick);
    bind(imgDateilisteAllesAbwaehlen, &PictureBox::clicked,
         &TfrmOrdalvoMain::imgDateilisteAllesAbwaehlenClick);
    bind(btnStart, &QPushButton::clicked, &TfrmOrdalvoMain::btnStartClick);
    bind(btnQuelleVerzeichnisWaehlen, &QPushButton::clicked,
         &TfrmOrdalvoMain::btnQuelleVerzeichnisWaehlenClick);
    bind(btnZielVerzeichnisWaehlen, &QPushButton::clicked, &TfrmOrdalvoMain::btnZielVerzeichnisWaehlenClick);
    bind(tbcErweitert->chkZweitesZiel, &QCheckBox::toggled, &TfrmOrdalvoMain::chkZweitesZielClick);
    bind(tbcErweitert->edtZweitesZiel, &QLineEdit::textChanged, &TfrmOrdalvoMain::edtZweitesZielChange);
    bind(tbcErweitert->btnZweitesZielVerzeichnisWaehlen, &QPushButton::clicked,
         &TfrmOrdalvoMain::btnZweitesZielVerzeichnisWaehlenClick);
    // The refresh picture takes no keyboard focus; F5 refreshes, as in file managers.
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refresh->setObjectName(QStringLiteral("scAktualisieren"));
    bind(refresh, &QShortcut::activated, &TfrmOrdalvoMain::imgDateilisteAktualisierenClick);
    bind(tbcErweitert->chkKarteBeimEinsteckenUebernehmen, &QCheckBox::toggled,
         &TfrmOrdalvoMain::chkKarteBeimEinsteckenUebernehmenClick);
    bind(tbcErweitert->chkBereitsUebernommeneAbwaehlen, &QCheckBox::toggled,
         &TfrmOrdalvoMain::chkBereitsUebernommeneAbwaehlenClick);
    bind(tbcErweitert->chkVorschaubilder, &QCheckBox::toggled, &TfrmOrdalvoMain::chkVorschaubilderClick);
}

// ---------------------------------------------------------------------------
// Start-up and close

std::array<TfrmOrdalvoMain::SavedSetting, 6> TfrmOrdalvoMain::savedSettings() const
{
    // Read at start-up and written at close in this order.
    return {
        {{QStringLiteral("Quelle"), edtQuelle, nullptr},
         {QStringLiteral("Ziel"), edtZiel, nullptr},
         {QStringLiteral("OriginaldateienLoeschen"), nullptr, chkOriginaldateienLoeschen},
         {QStringLiteral("QuellaufwerkAutomatischBestimmen"), nullptr, chkQuelllaufwerkAutomatischBestimmen},
         {QStringLiteral("ZuKopierendeDateiendungen"), edtDateiendungen, nullptr},
         {QStringLiteral("ZielordnerFormat"), edtZielordnerFormatierung, nullptr}}};
}

void TfrmOrdalvoMain::SavedSetting::restore(const QString& stored) const
{
    if (edit)
        edit->setText(stored);
    else
        box->setChecked(stored == OptionYes);
}

QString TfrmOrdalvoMain::SavedSetting::savedText() const
{
    if (edit)
        return edit->text();
    return box->isChecked() ? OptionYes : OptionNo;
}

void TfrmOrdalvoMain::FormCreate()
{
    m_settingsRead.clear();
    m_settingsBeforeRestore.clear();
    for (const SavedSetting& setting : savedSettings())
        m_settingsBeforeRestore.append(setting.savedText());
    {
        TMyRegistry registry;
        for (const SavedSetting& setting : savedSettings()) {
            // Noted before the read: a value that fails to read is written
            // from its field at close, which ends the error.
            m_settingsRead.append(setting.name);
            setting.restore(registry.ReadValue(setting.name));
        }
    }
    if (chkQuelllaufwerkAutomatischBestimmen->isChecked()) {
        TGetUSBDrive drive(m_drivePaths);
        edtQuelle->setText(drive.FindUSBDrive());
    }
    UpdateStatus();
    // The options beyond the six come last: a bad one leaves the rest of
    // the start-up as it is.
    TMyRegistry registry;
    tbcErweitert->settings().read(registry);
}

void TfrmOrdalvoMain::FormClose()
{
    TMyRegistry registry;
    const auto settings = savedSettings();
    for (qsizetype i = 0; i < qsizetype(settings.size()); ++i) {
        const SavedSetting& setting = settings[std::size_t(i)];
        const QString text = setting.savedText();
        // A value the restore never reached (it stopped at a value that
        // failed to read) stays in the file unless its field was changed since.
        if (!m_settingsRead.contains(setting.name) && text == m_settingsBeforeRestore.value(i))
            continue;
        registry.WriteValue(setting.name, text);
    }
    tbcErweitert->settings().write(registry);
}

void TfrmOrdalvoMain::closeEvent(QCloseEvent* event)
{
    // A failed save is reported; the window closes all the same.
    ErrorReport::guarded([this] { FormClose(); });
    event->accept();
}

// ---------------------------------------------------------------------------
// Readiness

void TfrmOrdalvoMain::UpdateStatus()
{
    const ReadinessInput input{edtQuelle->text(),        edtZiel->text(),
                               edtDateiendungen->text(), edtZielordnerFormatierung->text(),
                               FLastRefreshedSource,     CheckedCount()};
    const SecondTargetInput second{tbcErweitert->chkZweitesZiel->isChecked(),
                                   tbcErweitert->edtZweitesZiel->text()};
    const Readiness r = evaluateReadiness(input, &SysUtils::directoryExists, second, &SysUtils::sameDrive);

    imgAmpelROT->setToolTip(r.redHint);
    imgAmpelGELB->setToolTip(r.yellowHint);
    imgAmpelGRUEN->setToolTip(QString());
    // What a screen reader says of the light: its colour and its reason.
    const auto spoken = [](const QString& colour, const QString& reason) {
        return reason.isEmpty() ? colour : colour + QStringLiteral(": ") + reason;
    };
    imgAmpelROT->setAccessibleName(spoken(QStringLiteral("Ampel rot"), r.redHint));
    imgAmpelGELB->setAccessibleName(spoken(QStringLiteral("Ampel gelb"), r.yellowHint));
    imgAmpelGRUEN->setAccessibleName(QStringLiteral("Ampel grün"));
    imgAmpelROT->setVisible(r.light == Light::Red);
    imgAmpelGELB->setVisible(r.light == Light::Yellow);
    imgAmpelGRUEN->setVisible(r.light == Light::Green);
    btnStart->setEnabled(r.startEnabled);
    if (r.countColour == CountColour::Red)
        setTextColour(lblAnzahlFormatierungszeichen, Red);
    else if (r.countColour == CountColour::Black)
        setTextColour(lblAnzahlFormatierungszeichen, Black);
}

qsizetype TfrmOrdalvoMain::CheckedCount() const
{
    return m_fileModel->checkedCount();
}

void TfrmOrdalvoMain::colourByDirectory(QLineEdit* field)
{
    setTextColour(field, SysUtils::directoryExists(field->text()) ? Navy : Red);
}

void TfrmOrdalvoMain::edtQuelleChange()
{
    colourByDirectory(edtQuelle);
    UpdateStatus();
}

void TfrmOrdalvoMain::edtZielChange()
{
    colourByDirectory(edtZiel);
    UpdateStatus();
}

void TfrmOrdalvoMain::edtDateiendungenChange()
{
    UpdateStatus();
}

void TfrmOrdalvoMain::clbDateienClickCheck()
{
    UpdateStatus();
}

// ---------------------------------------------------------------------------
// Folder-name pattern

QString TfrmOrdalvoMain::formatFolderName(const QString& pattern) const
{
    return DateTimeToString(pattern, Clock::now(), m_formatSettings);
}

void TfrmOrdalvoMain::edtZielordnerFormatierungChange()
{
    const QString pattern = edtZielordnerFormatierung->text();
    if (!SysUtils::isBlank(pattern)) {
        lblFormatVorschau->setText(formatFolderName(pattern));
        setTextColour(lblAnzahlFormatierungszeichen, Black);
    } else {
        lblFormatVorschau->setText(QString());
        setTextColour(lblAnzahlFormatierungszeichen, Red);
    }
    lblAnzahlFormatierungszeichen->setText(QString::number(pattern.size()));
    lblAnzahlFormatierungszeichen->adjustSize();
    UpdateStatus();
}

// ---------------------------------------------------------------------------
// File list

void TfrmOrdalvoMain::imgDateilisteAktualisierenClick()
{
    // The search works on a copy of the entries: it leaves them as they are
    // when it has no extension or no source, and the view is reset only once.
    const BusySpan busy(*this);
    const FileThumbnails::Pause searching(*m_thumbnails);
    TStringList entries(m_fileModel->texts());
    const QString source = edtQuelle->text();
    const QString extensions = edtDateiendungen->text();
    const bool setApartImported = tbcErweitert->chkBereitsUebernommeneAbwaehlen->isChecked();
    if (setApartImported)
        readImportRecordAhead();
    // The search's helper reads the record on: the read ahead ends first.
    if (m_importRecordRead.valid())
        m_importRecordRead.get();
    QStringList items;
    std::vector<QString> hints;
    bool sorted = false;
    std::atomic<qsizetype> found{0};
    QHash<QString, FileIdentity> identities = m_listedIdentities;
    runBusy(
        this,
        [&](const std::atomic<bool>& cancel) {
            std::optional<ImportedFilesFinder> imported;
            TGetFiles search;
            if (setApartImported)
                search.Listener = &imported.emplace(*m_importRecord);
            search.SetCancelFlag(&cancel);
            search.FileList = &entries;
            search.Identities = &identities;
            search.SourceDir = source;
            search.SetExtensions(extensions);
            search.SetProgressCounter(&found);
            search.Execute();
            items = entries.takeItems();
            if (imported) {
                // The list's order is found while the finder ends its work.
                std::vector<size_t> order = caseInsensitiveOrder(items);
                const std::vector<QDate> days = imported->finish();
                if (days.size() == size_t(items.size())) {
                    hints = importHints(days);
                    putInOrder(items, &hints, std::move(order));
                    sorted = true;
                }
            }
        },
        [&found] { return ProgressTexts::filesFound(found.load()); });
    if (sorted)
        m_fileModel->assignSorted(std::move(items), std::move(hints));
    else
        m_fileModel->assign(std::move(items));
    m_listedIdentities = std::move(identities);
    // A new list is read from its first entry, not from where the old one was scrolled to.
    clbDateien->scrollToTop();

    FLastRefreshedSource = edtQuelle->text();
    imgDateilisteAllesAuswaehlenClick();
    m_fileModel->uncheckSetApart();
    grpbVorhandeneDateien->setTitle(QStringLiteral("vorhandene Dateien (%1):").arg(m_fileModel->count()));
    UpdateStatus();
}

void TfrmOrdalvoMain::chkVorschaubilderClick()
{
    m_thumbnails->setShown(tbcErweitert->chkVorschaubilder->isChecked());
}

void TfrmOrdalvoMain::chkBereitsUebernommeneAbwaehlenClick()
{
    if (tbcErweitert->chkBereitsUebernommeneAbwaehlen->isChecked())
        readImportRecordAhead();
}

void TfrmOrdalvoMain::readImportRecordAhead()
{
    // A record of many imports takes a moment to read: it is read while the
    // user gets to the refresh, and afterwards only what was added.
    if (m_importRecord)
        return;
    m_importRecord = std::make_unique<ImportRecordFile>(ImportRecord::defaultPath());
    m_importRecordRead =
        std::async(std::launch::async, [record = m_importRecord.get()] { record->update(); });
}

void TfrmOrdalvoMain::imgDateilisteAllesAuswaehlenClick()
{
    m_fileModel->setAllChecked(true);
    UpdateStatus();
}

void TfrmOrdalvoMain::imgDateilisteAllesAbwaehlenClick()
{
    m_fileModel->setAllChecked(false);
    UpdateStatus();
}

// ---------------------------------------------------------------------------
// START

void TfrmOrdalvoMain::btnStartClick()
{
    const BusySpan busy(*this);
    // The transfer has the card to itself.
    const FileThumbnails::Pause transferring(*m_thumbnails);
    const QString source = edtQuelle->text();
    const qsizetype count = m_fileModel->count();
    TFileCopy job;
    job.DeleteOriginals = chkOriginaldateienLoeschen->isChecked();
    job.ClearFiles();
    qsizetype lastTaken = -1;
    QList<qsizetype> taken; // the rows, in the job's order
    for (qsizetype i = 0; i < count; ++i) {
        if (!m_fileModel->isChecked(i))
            continue;
        job.AddFile(m_fileModel->text(i), m_listedIdentities.value(m_fileModel->text(i)));
        lastTaken = i;
        taken.append(i);
    }
    // Every checked entry is taken and unchecked, so afterwards none is checked;
    // one reset of the marks and one selection show the same as one per entry.
    if (lastTaken >= 0) {
        m_fileModel->setAllChecked(false);
        clbDateien->setSelected(int(lastTaken));
    }

    const QString pattern = edtZielordnerFormatierung->text();
    if (!SysUtils::isBlank(pattern)) {
        // A backslash in the folder name makes nested folders (yyyy\mm: one
        // per month under the year); the preview keeps it, the path uses "/".
        QString folderName = formatFolderName(pattern);
        folderName.replace(u'\\', SysUtils::PathDelimiter);
        // One separator between target and folder name; on Windows the '/'
        // that ends a path from Qt's folder chooser ("C:/Fotos/") is one too.
        const auto baseOf = [](const QString& target) {
            return target.isEmpty() ? QString(SysUtils::PathDelimiter)
                                    : SysUtils::includeTrailingPathDelimiter(target);
        };
        QStringList bases{baseOf(edtZiel->text())};
        // The same folder under the second target, named at the same moment.
        if (tbcErweitert->chkZweitesZiel->isChecked())
            bases.append(baseOf(tbcErweitert->edtZweitesZiel->text()));
        job.SetTargetDir(bases.first() + folderName);
        if (bases.size() > 1)
            job.SetSecondTargetDir(bases.last() + folderName);
        if (tbcErweitert->chkOrdnerNachAufnahmedatum->isChecked()) {
            const auto folders = std::make_shared<const CaptureDateFolders>(
                bases, pattern, m_formatSettings, std::make_shared<MediaCaptureDate>());
            job.SetFolderChooser([folders](const QString& source) { return folders->folderFor(source); });
        }
    } else {
        job.SetTargetDir(QString());
    }
    // What the options keep of the transfer listens to it.
    const std::vector<std::unique_ptr<TransferListener>> listeners = tbcErweitert->transferListeners();
    for (const auto& listener : listeners)
        job.AddListener(listener.get());
    // With a summary asked for, the window tells the end of the transfer
    // instead of the file operation.
    std::optional<TransferResult> result;
    bool cancelRequested = false;
    if (tbcErweitert->chkZusammenfassungZeigen->isChecked())
        job.SetResultTaker([&](const TransferResult& ended, bool cancelAsked) {
            result = ended;
            cancelRequested = cancelAsked;
        });
    QElapsedTimer clock;
    clock.start();
    const bool everyFileWent = job.Execute();
    if (result)
        keepUntransferredChecked(*result, taken);
    QApplication::beep();
    UpdateStatus();
    if (result)
        showSummary(*result, cancelRequested, clock.elapsed() / 1000, listeners);
    if (everyFileWent && tbcErweitert->chkKarteDanachAuswerfen->isChecked())
        ejectCard(source);
}

void TfrmOrdalvoMain::keepUntransferredChecked(const TransferResult& result, const QList<qsizetype>& taken)
{
    // START again takes exactly what did not go.
    for (const TransferFailure& failure : result.failures) {
        if (failure.index >= 0 && failure.index < taken.size())
            m_fileModel->setChecked(taken[failure.index], true);
    }
}

void TfrmOrdalvoMain::showSummary(const TransferResult& result, bool cancelRequested, qint64 seconds,
                                  const std::vector<std::unique_ptr<TransferListener>>& listeners)
{
    TransferSummary summary(result, chkOriginaldateienLoeschen->isChecked());
    summary.setDuration(seconds);
    summary.setCancelRequested(cancelRequested);
    if (tbcErweitert->chkZweitesZiel->isChecked())
        summary.setSecondTarget(tbcErweitert->edtZweitesZiel->text());
    summary.setChecksumList(tbcErweitert->chkPruefsummenliste->isChecked());
    for (const auto& listener : listeners)
        summary.addProblems(listener->problems());
    const TransferReport::Message message = summary.message();
    const bool wentWrong = !result.failures.isEmpty() || result.cancelled;
    QMessageBox box(wentWrong ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("Ordavo"),
                    message.text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("msgZusammenfassung"));
    if (wentWrong)
        box.setDetailedText(message.details);
    box.exec();
}

// ---------------------------------------------------------------------------
// Cards put in and taken out

void TfrmOrdalvoMain::chkKarteBeimEinsteckenUebernehmenClick()
{
    // Watched only while asked for: with the option off the drive is looked
    // for at start-up alone.
    const bool on = tbcErweitert->chkKarteBeimEinsteckenUebernehmen->isChecked();
    if (on && !m_driveWatcher) {
        m_driveWatcher = new DriveWatcher(m_drivePaths, this);
        connect(m_driveWatcher, &DriveWatcher::driveArrived, this,
                [this](const QString& root) { ErrorReport::guarded([&] { DriveArrived(root); }); });
        connect(m_driveWatcher, &DriveWatcher::driveRemoved, this,
                [this](const QString& root) { ErrorReport::guarded([&] { DriveRemoved(root); }); });
    } else if (!on && m_driveWatcher) {
        delete std::exchange(m_driveWatcher, nullptr);
        m_pendingDriveChanges.clear();
    }
}

void TfrmOrdalvoMain::DriveArrived(const QString& root)
{
    if (m_busy) {
        m_pendingDriveChanges.note(root, true);
        return;
    }
    // As if the user had typed it and pressed refresh; START stays the user's.
    edtQuelle->setText(root);
    imgDateilisteAktualisierenClick();
}

void TfrmOrdalvoMain::DriveRemoved(const QString& root)
{
    if (m_busy) {
        m_pendingDriveChanges.note(root, false);
        return;
    }
    if (liesOn(edtQuelle->text(), root))
        edtQuelleChange();
}

void TfrmOrdalvoMain::applyDriveChanges()
{
    // Busy again before this call came: the end of that applies them.
    if (m_busy)
        return;
    if (!m_driveWatcher) {
        m_pendingDriveChanges.clear();
        return;
    }
    for (const PendingDriveChanges::Change& change : m_pendingDriveChanges.take()) {
        if (change.arrived)
            DriveArrived(change.root);
        else
            DriveRemoved(change.root);
    }
}

// The removable drive the source folder lies on; empty text when it is on
// none (a folder of a fixed disk is never ejected).
QString TfrmOrdalvoMain::sourceDrive(const QString& source) const
{
    const QStringList drives = TGetUSBDrive(m_drivePaths).FindUSBDrives();
    for (const QString& root : drives) {
        if (liesOn(source, root))
            return root;
    }
    return {};
}

void TfrmOrdalvoMain::ejectCard(const QString& source)
{
    const QString root = sourceDrive(source);
    if (root.isEmpty())
        return;
    if (!m_cardEjector) {
#ifdef Q_OS_WIN
        m_cardEjector = new WindowsCardEjector(this);
#else
        m_cardEjector = new UDisksCardEjector(QDBusConnection::systemBus(), this);
#endif
        connect(m_cardEjector, &CardEjector::finished, this,
                [this](const QString& ejected, const QString& reason) {
                    ErrorReport::guarded([&] { CardEjected(ejected, reason); });
                });
    }
    m_cardEjector->eject(root);
}

void TfrmOrdalvoMain::CardEjected(const QString&, const QString& reason)
{
    if (reason.isEmpty()) {
        // The source folder is gone with the card: the light says so.
        edtQuelleChange();
        return;
    }
    // Everything was transferred, but the card is still in the system: pulled
    // now, it may lose what its drive has not written yet.
    QString why = reason.trimmed();
    while (why.endsWith(u'.'))
        why.chop(1);
    const BusySpan busy(*this);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ordavo"),
                    QStringLiteral("Karte konnte nicht ausgeworfen werden: %1. Bitte vor dem Herausziehen im "
                                   "Dateimanager auswerfen.")
                        .arg(why),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("msgKarteNichtAusgeworfen"));
    box.exec();
}

// ---------------------------------------------------------------------------
// Folder chooser

void TfrmOrdalvoMain::btnQuelleVerzeichnisWaehlenClick()
{
    const QString folder = GetFolderDialog(CSIDL_DESKTOP, QStringLiteral("Quell-Verzeichnis auswählen"));
    if (!SysUtils::isBlank(folder))
        edtQuelle->setText(folder);
}

void TfrmOrdalvoMain::btnZielVerzeichnisWaehlenClick()
{
    const QString folder = GetFolderDialog(CSIDL_DESKTOP, QStringLiteral("Ziel-Verzeichnis auswählen"));
    if (!SysUtils::isBlank(folder))
        edtZiel->setText(folder);
}

// ---------------------------------------------------------------------------
// Second target

void TfrmOrdalvoMain::chkZweitesZielClick()
{
    UpdateStatus();
}

void TfrmOrdalvoMain::edtZweitesZielChange()
{
    colourByDirectory(tbcErweitert->edtZweitesZiel);
    UpdateStatus();
}

void TfrmOrdalvoMain::btnZweitesZielVerzeichnisWaehlenClick()
{
    const QString folder =
        GetFolderDialog(CSIDL_DESKTOP, QStringLiteral("Zweites Ziel-Verzeichnis auswählen"));
    if (!SysUtils::isBlank(folder))
        tbcErweitert->edtZweitesZiel->setText(folder);
}
