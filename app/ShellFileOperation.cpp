#include "app/ShellFileOperation.h"

#include "app/InputBlocker.h"
#include "app/TransferProgressDialog.h"
#include "transfer/TransferReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

void ShellFileOperation::run(const FileOperationRequest& request)
{
    const bool move = request.operation == FileOperationRequest::Operation::Move;
    QWidget* const owner = QApplication::activeWindow();

    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    std::mutex progressMutex;
    TransferProgress latest;
    TransferEngine engine(move ? TransferEngine::Mode::Move : TransferEngine::Mode::Copy, request.sources,
                          request.destinationDir);
    engine.setCancelFlag(&cancel);
    engine.setProgressCallback([&](const TransferProgress& progress) {
        {
            const std::lock_guard lock(progressMutex);
            latest = progress;
        }
        if (m_observer)
            m_observer(progress);
    });

    // Every window that is open now keeps painting but takes no input until
    // the transfer has ended; the progress window is not one of them.
    std::vector<std::unique_ptr<InputBlocker>> blockers;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            blockers.push_back(std::make_unique<InputBlocker>(window));
    }

    TransferProgressDialog dialog(request.progressTitle);
    if (owner) {
        dialog.winId();
        if (dialog.windowHandle() && owner->windowHandle())
            dialog.windowHandle()->setTransientParent(owner->windowHandle());
    }
    QObject::connect(&dialog, &TransferProgressDialog::cancelRequested, [&cancel] { cancel = true; });

    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    SpeedMeter speed;
    QTimer ticker;
    ticker.setInterval(100);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (finished) {
            loop.quit();
            return;
        }
        TransferProgress progress;
        {
            const std::lock_guard lock(progressMutex);
            progress = latest;
        }
        const double bytesPerSecond = speed.update(clock.elapsed(), progress.bytesDone);
        if (!dialog.isVisible() && clock.elapsed() >= ShowDelayMs) {
            if (owner)
                dialog.move(owner->geometry().center() - dialog.rect().center());
            dialog.show();
        }
        if (dialog.isVisible())
            dialog.showProgress(progress, bytesPerSecond);
    });
    ticker.start();

    TransferResult result;
    std::thread worker([&] {
        result = engine.run();
        finished = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    while (!finished)
        loop.exec();
    worker.join();
    ticker.stop();
    dialog.hide();
    blockers.clear();

    const TransferReport::Message message = TransferReport::failureMessage(result.failures, move);
    if (!message.text.isEmpty())
        report(message, owner);
}
