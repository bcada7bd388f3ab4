/*
 * Keeps an error inside the event handler that raised it: guarded runs the handler, catches what
 * it throws and passes a text to show, which uses the shared hook if one is set and a message box
 * otherwise.
 */
#include "app/ErrorReport.h"

#include "settings/ERegistryException.h"

#include <QApplication>
#include <QMessageBox>

namespace ErrorReport {

namespace {
std::function<void(const QString&)>& hook()
{
    // Built on the first call and shared by show and setHook from then on.
    static std::function<void(const QString&)> h;
    return h;
}
} // namespace

void show(const QString& text)
{
    if (const auto& h = hook()) {
        h(text);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QCoreApplication::applicationName(), text);
}

void setHook(std::function<void(const QString&)> newHook)
{
    hook() = std::move(newHook);
}

void guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const ERegistryException& e) {
        show(e.message());
    } catch (const std::exception& e) {
        show(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // Anything else would end the program from inside the event loop.
        show(QStringLiteral("Ein unbekannter Fehler ist aufgetreten."));
    }
}

} // namespace ErrorReport
