#pragma once

#include "transfer/TransferEngine.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of a transfer: the current file, files and bytes done
// of all, speed and time left, and a cancel button. Closing it asks to cancel.
class TransferProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TransferProgressDialog(const QString& title, QWidget* parent = nullptr);

    // bytesPerSecond: the speed shown, 0 while not known. stalled: the device
    // has not answered for a while; the file line says so instead of naming
    // the file. barBytesPerSecond: how fast the bar's bytes go, for the time
    // left, where it differs from the speed shown (reading back from two
    // targets); 0: the same.
    void showProgress(const TransferProgress& progress, double bytesPerSecond, bool stalled = false,
                      double barBytesPerSecond = 0);
    // The cancel button shows that the transfer is stopping.
    void showCancelling();

    static const QString StalledText;

Q_SIGNALS:
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void requestCancel();

    QLabel* lblDatei;
    QLabel* lblDateien;
    QLabel* lblBytes;
    QLabel* lblGeschwindigkeit;
    QLabel* lblRestzeit;
    QProgressBar* pgbFortschritt;
    QPushButton* btnAbbrechen;
};
