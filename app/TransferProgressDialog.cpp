/*
 * Shows the state of a transfer and passes on the wish to cancel it, without stopping anything
 * itself. The owner calls showProgress with fresh figures, and each call rewrites the labels and
 * the bar from its arguments alone. The button, the window's close box and Escape all lead to
 * requestCancel, which emits cancelRequested at most once. The window then stays open until its
 * owner hides it, because the transfer may still need time to stop.
 */
#include "app/TransferProgressDialog.h"

#include "app/ProgressTexts.h"
#include "platform/SysUtils.h"
#include "transfer/TransferReport.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TransferProgressDialog::TransferProgressDialog(const QString& title, QWidget* parent)
    : QDialog(parent), lblDatei(new QLabel(this)), lblDateien(new QLabel(this)), lblBytes(new QLabel(this)),
      lblGeschwindigkeit(new QLabel(this)), lblRestzeit(new QLabel(this)),
      pgbFortschritt(new QProgressBar(this)), btnAbbrechen(new QPushButton(QStringLiteral("Abbrechen"), this))
{
    setObjectName(QStringLiteral("frmFortschritt"));
    setWindowTitle(title);
    lblDatei->setObjectName(QStringLiteral("lblDatei"));
    lblDateien->setObjectName(QStringLiteral("lblDateien"));
    lblBytes->setObjectName(QStringLiteral("lblBytes"));
    lblGeschwindigkeit->setObjectName(QStringLiteral("lblGeschwindigkeit"));
    lblRestzeit->setObjectName(QStringLiteral("lblRestzeit"));
    pgbFortschritt->setObjectName(QStringLiteral("pgbFortschritt"));
    btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));

    lblDatei->setMinimumWidth(380);
    // File names are shown literally; with automatic detection a name that looks like markup would
    // be rendered as rich text.
    lblDatei->setTextFormat(Qt::PlainText);
    // The bar counts in thousandths, the scale that showProgress multiplies by.
    pgbFortschritt->setRange(0, 1000);
    pgbFortschritt->setTextVisible(false);

    auto* figures = new QHBoxLayout;
    figures->addWidget(lblDateien);
    figures->addStretch();
    figures->addWidget(lblBytes);
    auto* timing = new QHBoxLayout;
    timing->addWidget(lblGeschwindigkeit);
    timing->addStretch();
    timing->addWidget(lblRestzeit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAbbrechen);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblDatei);
    layout->addWidget(pgbFortschritt);
    layout->addLayout(figures);
    layout->addLayout(timing);
    layout->addLayout(buttons);

    connect(btnAbbrechen, &QPushButton::clicked, this, &TransferProgressDialog::requestCancel);
    // Gives the labels their texts before the first report arrives.
    showProgress({}, 0);
}

const QString TransferProgressDialog::StalledText =
    QStringLiteral("Gerät antwortet nicht – es wird gewartet …");

void TransferProgressDialog::showProgress(const TransferProgress& progress, double bytesPerSecond,
                                          bool stalled, double barBytesPerSecond)
{
    const QString name = SysUtils::extractFileName(progress.currentFile);
    // A copy is read back from the archive before it counts: say so, since
    // that moves the bar while the figures stand.
    const QString line =
        progress.checking ? QStringLiteral("prüfe: ") + name : QStringLiteral("Datei: ") + name;
    // A stall hides the file's name, but the tool tip below still gives its full path.
    lblDatei->setText(stalled ? StalledText : line);
    lblDatei->setToolTip(progress.currentFile);
    lblDateien->setText(QStringLiteral("%1 von %2 Dateien").arg(progress.filesDone).arg(progress.filesTotal));
    // The files' own sizes: the reading back and a second target move the
    // bar, not the figures.
    lblBytes->setText(TransferReport::formatBytes(progress.bytesRead) + QStringLiteral(" von ") +
                      TransferReport::formatBytes(progress.bytesOfFiles));
    // A speed of 0 means not yet measured, so a dash appears instead of "0/s".
    const bool known = bytesPerSecond > 0;
    lblGeschwindigkeit->setText(
        QStringLiteral("Geschwindigkeit: ") +
        (known ? TransferReport::formatBytes(qint64(bytesPerSecond)) + QStringLiteral("/s")
               : QStringLiteral("–")));
    // Without a speed of the bar's own, the shown speed serves for the estimate.
    lblRestzeit->setText(
        ProgressTexts::timeLeft(progress, barBytesPerSecond > 0 ? barBytesPerSecond : bytesPerSecond));
    // Bytes tell the truth for large files, files for many small ones.
    const double byBytes =
        progress.bytesTotal > 0 ? double(progress.bytesDone) / double(progress.bytesTotal) : 0;
    // Both shares fall back to 0 while their total is 0, which avoids a division by zero before
    // the totals are known.
    const double byFiles =
        progress.filesTotal > 0 ? double(progress.filesDone) / double(progress.filesTotal) : 0;
    // The larger share wins: 300 of 1000 bytes and 5 of 10 files give 0.3 and 0.5, so the bar
    // stands at 500.
    pgbFortschritt->setValue(int(1000 * std::max(byBytes, byFiles)));
}

// May be called repeatedly, from requestCancel or from outside when the cancelling began
// elsewhere. The disabled button is also the mark by which requestCancel knows that stopping is
// under way.
void TransferProgressDialog::showCancelling()
{
    btnAbbrechen->setEnabled(false);
    btnAbbrechen->setText(QStringLiteral("Wird abgebrochen …"));
}

void TransferProgressDialog::requestCancel()
{
    if (!btnAbbrechen->isEnabled())
        return;
    // Disables the button before the signal goes out, so a slot that leads back here finds the
    // request already made and does not repeat it.
    showCancelling();
    Q_EMIT cancelRequested();
}

void TransferProgressDialog::closeEvent(QCloseEvent* event)
{
    // The event is refused so that the window remains to show the transfer ending.
    event->ignore();
    requestCancel();
}

// Escape arrives here. QDialog::reject is deliberately not called, since it would hide the window
// while the transfer still runs.
void TransferProgressDialog::reject()
{
    requestCancel();
}
