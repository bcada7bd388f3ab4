#pragma once

#include <QString>
#include <exception>
#include <functional>

// The application's default error report: an error that leaves an event
// handler ends that handler and is shown with its text; the program goes on.
namespace ErrorReport {

// Shows the text in a message box, or hands it to the hook a test installed.
void show(const QString& text);

// Tests capture reports here instead of facing a modal box; an empty function
// restores the message box.
void setHook(std::function<void(const QString&)> hook);

// Runs a handler and reports whatever error leaves it.
void guarded(const std::function<void()>& handler);

} // namespace ErrorReport
