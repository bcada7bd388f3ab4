#include "app/BusyRunner.h"
#include "app/ErrorReport.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace {

// Lets the work wait until the test, running in the window's thread while the
// work is busy, has done its checks. The wait has a generous cap so that a
// fault ends the test instead of hanging it.
class Gate
{
public:
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

class PaintCounter : public QWidget
{
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

struct Window
{
    QWidget widget;
    QPushButton* button = new QPushButton("Los", &widget);
    QLineEdit* edit = new QLineEdit(&widget);
    PaintCounter* canvas = new PaintCounter(&widget);
    int clicks = 0;

    Window()
    {
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(button);
        layout->addWidget(edit);
        canvas->setMinimumSize(50, 50);
        layout->addWidget(canvas);
        QObject::connect(button, &QPushButton::clicked, &widget, [this] { ++clicks; });
        widget.resize(300, 200);
    }
};

} // namespace

class TestBusyRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsWorkOnAnotherThread();
    void windowTakesNoInputButPaints();
    void progressWindowShowsText();
    void failureReachesCaller();
    void failureReachesErrorReport();
    void workEndsEarly_data();
    void workEndsEarly();
    void userCloseIsRefused();
    void stallAfterTimeWithoutProgress();
    void busyWorkHearsTheQuit();

private:
    void open(Window& w)
    {
        w.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
        QApplication::setActiveWindow(&w.widget);
    }
};

void TestBusyRunner::runsWorkOnAnotherThread()
{
    Window w;
    open(w);
    if (QTest::currentTestFailed())
        return;
    QThread* workThread = nullptr;
    bool done = false;
    runBusy(
        &w.widget,
        [&] {
            workThread = QThread::currentThread();
            done = true;
        },
        [] { return QString(); });
    QVERIFY(done);
    QVERIFY(workThread != nullptr);
    QVERIFY(workThread != QThread::currentThread());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestBusyRunner::windowTakesNoInputButPaints()
{
    Window w;
    open(w);
    if (QTest::currentTestFailed())
        return;
    Gate gate;
    bool busyCursor = false;
    int paintsBefore = 0;
    int paintsDuring = 0;
    bool stillVisible = false;

    QTimer::singleShot(0, &w.widget, [&] {
        // The work ends even when a check in here fails.
        const auto release = qScopeGuard([&] { gate.open(); });
        busyCursor =
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        QTest::mouseClick(w.button, Qt::LeftButton);
        w.edit->setFocus();
        QTest::keyClicks(w.edit, "abc");
        QTest::keyClick(w.button, Qt::Key_Space);
        paintsBefore = w.canvas->paints;
        w.canvas->update();
        QTRY_VERIFY(w.canvas->paints > paintsBefore);
        paintsDuring = w.canvas->paints;
        w.widget.close();
        stillVisible = w.widget.isVisible();
    });
    bool opened = false;
    runBusy(
        &w.widget, [&] { opened = gate.wait(); }, [] { return QString(); });

    QVERIFY(opened);
    QVERIFY(busyCursor);
    QCOMPARE(w.clicks, 0);
    QCOMPARE(w.edit->text(), QString());
    QVERIFY(stillVisible);
    QVERIFY(paintsDuring > paintsBefore);

    // Afterwards everything takes input again, and nothing held back arrives late.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QCoreApplication::processEvents();
    QCOMPARE(w.clicks, 0);
    QTest::mouseClick(w.button, Qt::LeftButton);
    QCOMPARE(w.clicks, 1);
    QTest::keyClicks(w.edit, "ok");
    QCOMPARE(w.edit->text(), "ok");
}

void TestBusyRunner::progressWindowShowsText()
{
    Window w;
    open(w);
    if (QTest::currentTestFailed())
        return;
    std::atomic<int> found{0};
    Gate gate;
    QString seen;
    bool belongsToWindow = false;

    // Watches from the window's thread until the progress window shows the
    // current count, then lets the work end.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, &w.widget, [&] {
        auto* progress = w.widget.findChild<QFrame*>("frmFortschritt");
        if (!progress || !progress->isVisible())
            return;
        auto* label = progress->findChild<QLabel*>("lblFortschritt");
        if (!label || label->text() != QStringLiteral("%1 Dateien gefunden").arg(1234))
            return;
        seen = label->text();
        belongsToWindow = progress->isWindow() && progress->parentWidget() == &w.widget;
        watch.stop();
        gate.open();
    });
    watch.start();

    bool opened = false;
    runBusy(
        &w.widget,
        [&] {
            found = 17;
            QThread::msleep(100);
            found = 1234;
            opened = gate.wait();
        },
        [&] { return QStringLiteral("%1 Dateien gefunden").arg(found.load()); });

    QVERIFY(opened);
    QCOMPARE(seen, "1234 Dateien gefunden");
    QVERIFY(belongsToWindow);
    QCOMPARE(w.widget.findChild<QFrame*>("frmFortschritt"), nullptr);
}

void TestBusyRunner::failureReachesCaller()
{
    Window w;
    open(w);
    if (QTest::currentTestFailed())
        return;
    QVERIFY_THROWS_EXCEPTION(
        std::runtime_error,
        runBusy(
            &w.widget, [] { throw std::runtime_error("Lesefehler"); }, [] { return QString(); }));
    try {
        runBusy(
            &w.widget, [] { throw std::runtime_error("Lesefehler"); }, [] { return QString(); });
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), "Lesefehler");
    }
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QTest::mouseClick(w.button, Qt::LeftButton);
    QCOMPARE(w.clicks, 1);
}

void TestBusyRunner::failureReachesErrorReport()
{
    Window w;
    open(w);
    if (QTest::currentTestFailed())
        return;
    QStringList reported;
    ErrorReport::setHook([&](const QString& text) { reported.append(text); });
    const auto restore = qScopeGuard([] { ErrorReport::setHook({}); });
    ErrorReport::guarded([&] {
        runBusy(
            &w.widget, [] { throw std::runtime_error("Lesefehler"); }, [] { return QString(); });
    });
    // Not every error is a std::exception.
    ErrorReport::guarded([&] {
        runBusy(
            &w.widget, [] { throw 42; }, [] { return QString(); });
    });
    QCOMPARE(reported, (QStringList{"Lesefehler", "Ein unbekannter Fehler ist aufgetreten."}));
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

namespace {

enum class Request
{
    Cancel,
    Quit,
    Exit
};

// Notes when the window is closed, and whether the work had ended by then.
class CloseWatcher : public QObject
{
public:
    explicit CloseWatcher(QWidget* window, const bool& ended) : m_ended(ended)
    {
        window->installEventFilter(this);
    }
    bool closedAfterWork = false;
    bool closedDuringWork = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            if (m_ended)
                closedAfterWork = true;
            else
                closedDuringWork = true;
        }
        return false;
    }

private:
    const bool& m_ended;
};

} // namespace

void TestBusyRunner::workEndsEarly_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<bool>("windowClosed"); // after the work, by the quit
    QTest::addRow("Abbrechen") << int(Request::Cancel) << false << false;
    QTest::addRow("quit") << int(Request::Quit) << true << true;
    QTest::addRow("exit") << int(Request::Exit) << true << false;
}

// A request to cancel or to quit while the work runs: the work is asked to
// stop, the runner waits for it, and only then does the program quit. The
// event loop keeps running meanwhile, so the window keeps painting.
void TestBusyRunner::workEndsEarly()
{
    QFETCH(int, request);
    QFETCH(bool, quits);
    QFETCH(bool, windowClosed);
    Window w;
    open(w);
    if (QTest::currentTestFailed())
        return;

    bool ended = false;
    CloseWatcher watcher(&w.widget, ended);
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    bool quitRequested = false;
    int paintsBefore = 0;
    int paintsAfterRequest = 0;

    // The request comes from the event loop once the work is under way.
    QTimer poke;
    poke.setInterval(10);
    BusyRunner runner;
    QObject::connect(&poke, &QTimer::timeout, &w.widget, [&] {
        if (!started)
            return;
        poke.stop();
        paintsBefore = w.canvas->paints;
        switch (Request(request)) {
        case Request::Cancel:
            runner.requestCancel();
            break;
        case Request::Quit:
            QCoreApplication::quit();
            break;
        case Request::Exit:
            QCoreApplication::exit(0);
            break;
        }
        w.canvas->update();
    });

    // Runs as the handler of an event, inside the application's own loop.
    QTimer::singleShot(0, &w.widget, [&] {
        poke.start();
        runner.run([&] {
            started = true;
            // A cap, so that a fault ends the test instead of hanging it.
            for (int i = 0; i < 60000 && !runner.cancelFlag()->load(); ++i)
                QThread::msleep(1);
            sawCancel = runner.cancelFlag()->load();
            // The window still paints while the work winds down.
            QThread::msleep(200);
        });
        ended = true;
        quitRequested = runner.isQuitRequested();
        paintsAfterRequest = w.canvas->paints;
        if (!quits)
            QCoreApplication::exit(0);
    });
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    safety.start(60000);
    const int code = QCoreApplication::exec();
    safety.stop();

    QCOMPARE(code, 0);
    QVERIFY(ended);
    QVERIFY(sawCancel);
    QCOMPARE(quitRequested, quits);
    QVERIFY(paintsAfterRequest > paintsBefore);
    QVERIFY(!watcher.closedDuringWork);
    QCOMPARE(watcher.closedAfterWork, windowClosed);
    QCOMPARE(w.widget.isVisible(), !windowClosed);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// The user's close of the window while the work runs is refused: the work
// runs to its end, nothing quits, and the window can be closed afterwards.
void TestBusyRunner::userCloseIsRefused()
{
    Window w;
    open(w);
    if (QTest::currentTestFailed())
        return;

    bool ended = false;
    CloseWatcher watcher(&w.widget, ended);
    Gate gate;
    bool cancelSeen = true;
    bool quitRequested = true;
    bool visibleDuringWork = false;
    BusyRunner runner;
    QTimer::singleShot(0, &w.widget, [&] {
        QTimer::singleShot(0, &w.widget, [&] {
            const auto release = qScopeGuard([&] { gate.open(); });
            w.widget.close();
            visibleDuringWork = w.widget.isVisible();
        });
        runner.run([&] {
            gate.wait();
            // Long enough for a quit or cancel, had there been one, to arrive.
            QThread::msleep(200);
            cancelSeen = runner.cancelFlag()->load();
        });
        ended = true;
        quitRequested = runner.isQuitRequested();
        // A quit or close held back for the work would arrive before this.
        QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
    });
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    safety.start(60000);
    const int code = QCoreApplication::exec();
    safety.stop();

    QCOMPARE(code, 0);
    QVERIFY(ended);
    QVERIFY(visibleDuringWork);
    QVERIFY(!cancelSeen);
    QVERIFY(!quitRequested);
    QVERIFY(!watcher.closedAfterWork);
    QVERIFY(w.widget.isVisible());
    QVERIFY(w.widget.close());
    QVERIFY(!w.widget.isVisible());
}

void TestBusyRunner::stallAfterTimeWithoutProgress()
{
    // Without progress for the stall time the work counts as stalled; the
    // next progress ends that.
    BusyRunner runner;
    runner.setStallTime(std::chrono::milliseconds(1000));
    std::atomic<int> step{0};
    bool stalledAtStart = true;
    bool stalledLater = false;
    bool stalledAfterProgress = true;
    runner.setTicker(20, [&] {
        if (step == 0) {
            stalledAtStart = runner.isStalled();
            step = 1;
        } else if (step == 1 && runner.isStalled()) {
            stalledLater = true;
            step = 2;
        } else if (step == 3) {
            stalledAfterProgress = runner.isStalled();
            step = 4;
        }
    });
    runner.run([&] {
        for (int i = 0; i < 60000 && step < 2; ++i)
            QThread::msleep(1);
        runner.reportProgress();
        step = 3;
        for (int i = 0; i < 60000 && step < 4; ++i)
            QThread::msleep(1);
    });
    QVERIFY(!stalledAtStart);
    QVERIFY(stalledLater);
    QVERIFY(!stalledAfterProgress);
}

// Work run with a busy pointer (a search) hears the end of the session too,
// so that a search on a card that hangs lets the program end.
void TestBusyRunner::busyWorkHearsTheQuit()
{
    Window w;
    open(w);
    if (QTest::currentTestFailed())
        return;
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    QTimer poke;
    poke.setInterval(10);
    QObject::connect(&poke, &QTimer::timeout, &w.widget, [&] {
        if (!started)
            return;
        poke.stop();
        QCoreApplication::quit();
    });
    QTimer::singleShot(0, &w.widget, [&] {
        poke.start();
        runBusy(
            &w.widget,
            [&](const std::atomic<bool>& cancel) {
                started = true;
                // A cap, so that a fault ends the test instead of hanging it.
                for (int i = 0; i < 60000 && !cancel.load(); ++i)
                    QThread::msleep(1);
                sawCancel = cancel.load();
            },
            [] { return QString(); });
    });
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    safety.start(60000);
    const int code = QCoreApplication::exec();
    safety.stop();

    QCOMPARE(code, 0);
    QVERIFY(sawCancel);
}

QTEST_MAIN(TestBusyRunner)
#include "test_busy_runner.moc"
