#include "app/ShellFileOperation.h"

#include "app/BusyRunner.h"
#include "app/TransferProgressDialog.h"
#include "transfer/TransferListener.h"
#include "transfer/TransferReport.h"

#include <QApplication>
#include <QMessageBox>
#include <QWindow>
#include <deque>
#include <mutex>

namespace {

ShellFileOperation::ReportHook& reportHook()
{
    static ShellFileOperation::ReportHook hook;
    return hook;
}

void report(const TransferReport::Message& message, QWidget* parent)
{
    if (reportHook()) {
        reportHook()(message.text, message.details);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ordavo"), message.text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("msgFehler"));
    box.setDetailedText(message.details);
    box.exec();
}

// Bytes per second over the last few seconds, so that a slow start or a
// stretch of small files does not distort the estimate for long.
class SpeedMeter
{
public:
    double update(qint64 elapsedMs, qint64 bytes)
    {
        m_samples.push_back({elapsedMs, bytes});
        while (m_samples.size() > 2 && elapsedMs - m_samples.front().first > 5000)
            m_samples.pop_front();
        const auto& [firstMs, firstBytes] = m_samples.front();
        if (elapsedMs - firstMs < 500 || bytes <= firstBytes)
            return 0;
        return double(bytes - firstBytes) * 1000.0 / double(elapsedMs - firstMs);
    }

private:
    std::deque<std::pair<qint64, qint64>> m_samples;
};

} // namespace

void ShellFileOperation::setReportHook(ReportHook hook)
{
    reportHook() = std::move(hook);
}

bool ShellFileOperation::run(const FileOperationRequest& request)
{
    const bool move = request.operation == FileOperationRequest::Operation::Move;
    QWidget* const owner = QApplication::activeWindow();

    BusyRunner runner;
    runner.setStallTime(m_stallTime);
    std::mutex progressMutex;
    TransferProgress latest;
    TransferEngine engine(move ? TransferEngine::Mode::Move : TransferEngine::Mode::Copy, request.sources,
                          request.destinationDir);
    engine.setSecondDestination(request.secondDestinationDir);
    if (request.folderFor)
        engine.setFolderChooser(request.folderFor);
    engine.setListedIdentities(request.identities);
    // Abbrechen, and a quit, stop the engine at its next chunk; a device that
    // hangs in a read or write is waited for.
    engine.setCancelFlag(runner.cancelFlag());
    for (TransferListener* listener : request.listeners)
        engine.addListener(listener);
    // Only what moves on counts as progress: the engine also reports while it
    // waits for a copy to be read back, with nothing read, and a disk that
    // stops answering then must show as stalled.
    TransferProgress previous;
    previous.filesDone = -1;
    engine.setProgressCallback([&](const TransferProgress& progress) {
        {
            const std::lock_guard lock(progressMutex);
            latest = progress;
        }
        if (progress.bytesDone != previous.bytesDone || progress.filesDone != previous.filesDone ||
            progress.checking != previous.checking || progress.currentFile != previous.currentFile)
            runner.reportProgress();
        previous = progress;
        if (m_observer)
            m_observer(progress);
    });

    TransferProgressDialog dialog(request.progressTitle);
    if (owner) {
        dialog.winId();
        if (dialog.windowHandle() && owner->windowHandle())
            dialog.windowHandle()->setTransientParent(owner->windowHandle());
    }
    QObject::connect(&dialog, &TransferProgressDialog::cancelRequested, &runner, &BusyRunner::requestCancel);
    QObject::connect(&runner, &BusyRunner::cancelling, &dialog, &TransferProgressDialog::showCancelling);

    // The speed is the card's; the time left follows the bar, which also
    // counts the reading back from each target.
    SpeedMeter speed;
    SpeedMeter barSpeed;
    runner.setTicker(100, [&] {
        TransferProgress progress;
        {
            const std::lock_guard lock(progressMutex);
            progress = latest;
        }
        const double bytesPerSecond = speed.update(runner.elapsedMs(), progress.bytesRead);
        const double barBytesPerSecond = barSpeed.update(runner.elapsedMs(), progress.bytesDone);
        if (!dialog.isVisible() && runner.elapsedMs() >= ShowDelayMs) {
            if (owner) {
                // Centred over the window by the size its contents ask for;
                // before its first show it still has a default size.
                dialog.adjustSize();
                QRect placed(QPoint(), dialog.size());
                placed.moveCenter(owner->geometry().center());
                dialog.setGeometry(placed);
            }
            dialog.show();
        }
        if (dialog.isVisible())
            dialog.showProgress(progress, bytesPerSecond, runner.isStalled(), barBytesPerSecond);
    });

    TransferResult result;
    runner.run([&] { result = engine.run(); });
    dialog.hide();

    const bool complete = result.failures.isEmpty() && !result.cancelled;
    // A caller that tells the user itself does not while the program quits:
    // the list then goes to the log as always.
    if (request.takeResult && !runner.isQuitRequested()) {
        request.takeResult(result, runner.isCancelRequested());
        return complete;
    }
    TransferReport::Message message =
        TransferReport::closingMessage(result, move, runner.isCancelRequested());
    for (const TransferListener* listener : request.listeners)
        TransferReport::addParagraphs(message, listener->problems());
    if (message.text.isEmpty())
        return complete;
    // A message waiting for an answer would hold up the end of the session.
    if (runner.isQuitRequested())
        qWarning("%s", qUtf8Printable(message.details));
    else
        report(message, owner);
    return complete;
}
