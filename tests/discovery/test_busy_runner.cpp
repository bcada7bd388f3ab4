/*
 * Checks runBusy(), which runs a piece of work on another thread while the window keeps painting,
 * takes no input and may show a progress text. The call returns only when the work has ended, so
 * anything to be observed meanwhile is set up beforehand as a timer on the window's thread. A Gate
 * holds the work back until that timer has seen enough. After the call the tests check that cursor
 * and input are back to normal, also when the work has thrown.
 */
#include "app/BusyRunner.h"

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
    // The flag stays set, so it does not matter whether the gate is opened before or after the
    // work starts to wait.
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate guards against spurious wake-ups and an early open(). The result is false
        // only when the 60 seconds pass with the gate still shut.
        return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Counts paint events, so a test can tell that the window was really redrawn. The count is touched
// in the window's thread only and needs no lock.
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
    // Has to stay the first member: the children below take it as their parent while they are
    // constructed, and it deletes them at the end.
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
        // Gives the canvas an area of its own, since a widget without size gets no paint events.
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

private:
    // A failed check in here returns only from this helper, which is why each caller asks
    // currentTestFailed() afterwards.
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
    // Written by the work and read after runBusy() has returned, when the work is over, so plain
    // variables are enough.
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

    // A timer of 0 ms fires only once events are processed, and the first chance for that is
    // inside runBusy().
    QTimer::singleShot(0, &w.widget, [&] {
        // The work ends even when a check in here fails.
        const auto release = qScopeGuard([&] { gate.open(); });
        busyCursor =
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        // Click, typing and the space key on the button are all meant to be swallowed. The checks
        // after the call expect 0 clicks and an empty field.
        QTest::mouseClick(w.button, Qt::LeftButton);
        w.edit->setFocus();
        QTest::keyClicks(w.edit, "abc");
        QTest::keyClick(w.button, Qt::Key_Space);
        paintsBefore = w.canvas->paints;
        w.canvas->update();
        // Processes events while it waits, so the update() can turn into a paint event. A failure
        // returns from this lambda only, and the guard above then opens the gate.
        QTRY_VERIFY(w.canvas->paints > paintsBefore);
        paintsDuring = w.canvas->paints;
        // Closing the window must be refused too while the work is running.
        w.widget.close();
        stillVisible = w.widget.isVisible();
    });
    bool opened = false;
    runBusy(
        &w.widget, [&] { opened = gate.wait(); }, [] { return QString(); });

    // True only if the gate was opened, not if the wait ran into its time limit.
    QVERIFY(opened);
    QVERIFY(busyCursor);
    QCOMPARE(w.clicks, 0);
    QCOMPARE(w.edit->text(), QString());
    QVERIFY(stillVisible);
    QVERIFY(paintsDuring > paintsBefore);

    // Afterwards everything takes input again, and nothing held back arrives late.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // Delivers whatever is still queued, so a click that was merely postponed would be counted
    // now.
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
    // Atomic because the work writes it on its own thread while the text function reads it for the
    // progress window.
    std::atomic<int> found{0};
    Gate gate;
    QString seen;
    bool belongsToWindow = false;

    // Watches from the window's thread until the progress window shows the
    // current count, then lets the work end.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, &w.widget, [&] {
        // The progress window may not exist yet at the first ticks. The timer then just tries
        // again 20 ms later.
        auto* progress = w.widget.findChild<QFrame*>("frmFortschritt");
        if (!progress || !progress->isVisible())
            return;
        auto* label = progress->findChild<QLabel*>("lblFortschritt");
        // A label that still shows an earlier count such as 17 is passed over, so the text has to
        // be refreshed while the work runs.
        if (!label || label->text() != QStringLiteral("%1 Dateien gefunden").arg(1234))
            return;
        seen = label->text();
        // It has to be a window in its own right and still have the busy window as its parent.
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
            // Keeps the work alive until the watcher has read 1234. Without this the progress
            // window could vanish before the next tick.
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
    // An exception cannot cross threads by itself, so runBusy() has to carry it over and throw it
    // again here with its type intact.
    QVERIFY_THROWS_EXCEPTION(
        std::runtime_error,
        runBusy(
            &w.widget, [] { throw std::runtime_error("Lesefehler"); }, [] { return QString(); }));
    // The macro above checks the type but keeps the exception to itself, so a second run catches
    // it by hand to read its text.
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

// Widgets need a QApplication, which this macro creates. The guiless variant would provide only a
// QCoreApplication.
QTEST_MAIN(TestBusyRunner)
#include "test_busy_runner.moc"
