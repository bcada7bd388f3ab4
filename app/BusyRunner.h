#pragma once

#include <QString>

#include <functional>

class QWidget;

// Runs long work on a worker thread. Meanwhile the window keeps painting but
// takes no input, the pointer shows busy, and after about half a second a
// small progress window shows progressText(), polled a few times a second.
// Returns when the work has ended.
void runBusy(QWidget* window, const std::function<void()>& work, const std::function<QString()>& progressText);
