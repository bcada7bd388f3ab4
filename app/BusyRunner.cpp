#include "app/BusyRunner.h"

#include "app/InputBlocker.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QMetaObject>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <thread>

namespace {

constexpr int ProgressDelayMs = 500;
constexpr int ProgressIntervalMs = 250;

// The busy pointer for as long as it lives.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// A small window without controls that shows how far the work has come.
std::unique_ptr<QFrame> makeProgressWindow(QWidget* window)
{
    auto progress = std::make_unique<QFrame>(window, Qt::Tool | Qt::FramelessWindowHint);
    progress->setObjectName(QStringLiteral("frmFortschritt"));
    progress->setFrameShape(QFrame::Box);
    progress->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* label = new QLabel(progress.get());
    label->setObjectName(QStringLiteral("lblFortschritt"));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(220);
    auto* layout = new QVBoxLayout(progress.get());
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(label);
    return progress;
}

} // namespace

void runBusy(QWidget* window, const std::function<void()>& work, const std::function<QString()>& progressText)
{
    const InputBlocker blocker(window);
    const BusyCursor cursor;

    QEventLoop loop;
    std::exception_ptr failure;
    std::jthread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, so the quit also arrives when the loop has not started yet.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    std::unique_ptr<QFrame> progress;
    const auto showProgress = [&] {
        if (!progress)
            progress = makeProgressWindow(window);
        if (auto* label = progress->findChild<QLabel*>(QStringLiteral("lblFortschritt")))
            label->setText(progressText ? progressText() : QString());
        progress->adjustSize();
        if (window)
            progress->move(window->frameGeometry().center() - progress->rect().center());
        progress->show();
    };
    QTimer poll;
    poll.setInterval(ProgressIntervalMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, showProgress);
    QTimer::singleShot(ProgressDelayMs, &poll, [&] {
        showProgress();
        poll.start();
    });

    // Painting, resizing and the like go on; input is swallowed by the
    // blocker rather than held back, so no click is replayed afterwards.
    loop.exec();
    worker.join();
    poll.stop();
    progress.reset();

    if (failure)
        std::rethrow_exception(failure);
}
