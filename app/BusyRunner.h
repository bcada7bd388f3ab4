#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class QWidget;

// Runs long work on a worker thread while the GUI thread waits in an event
// loop, so that every window keeps painting. Meanwhile the windows that were
// open when the work began take no input; a user's close of one of them is
// refused (the work goes on; its own progress window offers to cancel). An
// exception thrown by the work is rethrown by run() on the GUI thread. A
// request to quit that arrives meanwhile (QCoreApplication::quit() or exit(),
// as when the desktop session ends, or a close while the session manager
// saves the session) asks the work to stop, waits for it and is carried out
// once run() has returned and the handler has finished.
class BusyRunner : public QObject
{
    Q_OBJECT

public:
    BusyRunner();
    ~BusyRunner() override;
    BusyRunner(const BusyRunner&) = delete;
    BusyRunner& operator=(const BusyRunner&) = delete;

    // How long without progress counts as a stall unless setStallTime says otherwise.
    static constexpr std::chrono::milliseconds DefaultStallTime{5000};

    // Runs work and returns when it has ended. Not reentrant.
    void run(const std::function<void()>& work);

    // The flag the work polls to stop early; set from any thread.
    const std::atomic<bool>* cancelFlag() const { return &m_cancel; }
    bool isCancelRequested() const { return m_cancel.load(); }
    // Asks the work to stop (GUI thread); emits cancelling() the first time.
    void requestCancel();
    // True once a request to quit arrived during run().
    bool isQuitRequested() const { return m_quit.has_value(); }

    // The work calls this whenever it got further (any thread).
    void reportProgress();
    void setStallTime(std::chrono::milliseconds time) { m_stallTime = time; }
    // True while the work has reported no progress for the stall time.
    bool isStalled() const;
    // Since run() began.
    qint64 elapsedMs() const;

    // Called on the GUI thread every intervalMs while the work runs.
    void setTicker(int intervalMs, std::function<void()> tick);

Q_SIGNALS:
    void cancelling();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class QuitRequest
    {
        QuitEvent,   // QCoreApplication::quit(), or the session manager's quit
        Exit,        // QCoreApplication::exit(): the main loop ends by itself
        WindowClosed // a close of one of the blocked windows by the session manager
    };
    void noteQuit(QuitRequest request);
    static qint64 nowMs();

    std::atomic<bool> m_cancel{false};
    std::optional<QuitRequest> m_quit;
    std::atomic<qint64> m_startMs{0};
    std::atomic<qint64> m_lastProgressMs{0};
    std::chrono::milliseconds m_stallTime = DefaultStallTime;
    int m_tickIntervalMs = 0;
    std::function<void()> m_tick;
    bool m_running = false;
};

// Long work with a busy pointer and, after about half a second, a small
// progress window owned by window that shows progressText(), polled a few
// times a second.
void runBusy(QWidget* window, const std::function<void()>& work,
             const std::function<QString()>& progressText);
// The same for work that can stop early: it is handed the flag that a quit
// or a close of the window sets meanwhile.
void runBusy(QWidget* window, const std::function<void(const std::atomic<bool>& cancel)>& work,
             const std::function<QString()>& progressText);
