#include "app/BusyRunner.h"

#include "app/InputBlocker.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QMetaObject>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

BusyRunner::BusyRunner() = default;
BusyRunner::~BusyRunner() = default;

qint64 BusyRunner::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BusyRunner::requestCancel()
{
    if (m_cancel.exchange(true))
        return;
    Q_EMIT cancelling();
}

void BusyRunner::reportProgress()
{
    m_lastProgressMs.store(nowMs(), std::memory_order_relaxed);
}

bool BusyRunner::isStalled() const
{
    return nowMs() - m_lastProgressMs.load(std::memory_order_relaxed) >= m_stallTime.count();
}

qint64 BusyRunner::elapsedMs() const
{
    return nowMs() - m_startMs.load(std::memory_order_relaxed);
}

void BusyRunner::setTicker(int intervalMs, std::function<void()> tick)
{
    m_tickIntervalMs = intervalMs;
    m_tick = std::move(tick);
}

void BusyRunner::noteQuit(QuitRequest request)
{
    if (!m_quit)
        m_quit = request;
    requestCancel();
}

bool BusyRunner::eventFilter(QObject* watched, QEvent* event)
{
    // The quit is held back until the work has ended; the windows stay as
    // they are until then.
    if (event->type() == QEvent::Quit && watched == qApp) {
        noteQuit(QuitRequest::QuitEvent);
        event->ignore();
        return true;
    }
    return false;
}

void BusyRunner::run(const std::function<void()>& work)
{
    Q_ASSERT(!m_running);
    m_running = true;
    const auto notRunning = qScopeGuard([this] { m_running = false; });
    m_startMs = nowMs();
    m_lastProgressMs = m_startMs.load();

    // Every window that is open now keeps painting but takes no input until
    // the work has ended; windows opened later for the work (its progress
    // window) are not blocked.
    // A user's close is refused: stopping a transfer half-way is Abbrechen's
    // job, not the close button's. Only the end of the session stops the work.
    std::vector<std::unique_ptr<InputBlocker>> blockers;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            blockers.push_back(std::make_unique<InputBlocker>(window, [this] {
                if (qApp->isSavingSession())
                    noteQuit(QuitRequest::WindowClosed);
            }));
    }
    qApp->installEventFilter(this);
    const auto removeFilter = qScopeGuard([this] { qApp->removeEventFilter(this); });

    QEventLoop loop;
    QTimer ticker;
    if (m_tick && m_tickIntervalMs > 0) {
        ticker.setInterval(m_tickIntervalMs);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [this] { m_tick(); });
        ticker.start();
    }

    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    {
        std::jthread worker([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            finished.store(true);
            // Queued, so the quit also arrives when the loop is not running yet.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });

        bool loopEnded = false;
        while (!finished.load()) {
            if (!loopEnded) {
                loop.exec();
                // Only QCoreApplication::exit() ends the loop before the work
                // has; every loop then returns at once, so wait by processing
                // events until the work has seen the cancel.
                if (!finished.load()) {
                    loopEnded = true;
                    noteQuit(QuitRequest::Exit);
                }
            } else {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
    }
    ticker.stop();
    blockers.clear();

    // After exit() the main loop ends by itself once the handler returns.
    if (m_quit == QuitRequest::QuitEvent || m_quit == QuitRequest::WindowClosed)
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    if (failure)
        std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------

namespace {

// The progress window shows from the second poll on, after about half a second.
constexpr int ProgressIntervalMs = 250;
constexpr int ProgressFirstPoll = 2;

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
    runBusy(
        window, [&work](const std::atomic<bool>&) { work(); }, progressText);
}

void runBusy(QWidget* window, const std::function<void(const std::atomic<bool>& cancel)>& work,
             const std::function<QString()>& progressText)
{
    const BusyCursor cursor;
    BusyRunner runner;
    std::unique_ptr<QFrame> progress;
    int polls = 0;
    runner.setTicker(ProgressIntervalMs, [&] {
        if (++polls < ProgressFirstPoll)
            return;
        if (!progress)
            progress = makeProgressWindow(window);
        if (auto* label = progress->findChild<QLabel*>(QStringLiteral("lblFortschritt")))
            label->setText(progressText ? progressText() : QString());
        progress->adjustSize();
        if (window)
            progress->move(window->frameGeometry().center() - progress->rect().center());
        progress->show();
    });
    runner.run([&] { work(*runner.cancelFlag()); });
}
