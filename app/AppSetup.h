#pragma once

#include <optional>

class QApplication;
class QWidget;

// What the program entry does around the window: title, version, icon,
// fonts, and the file operation with progress and error windows.
namespace AppSetup {

void initialise(QApplication& app);
// Answers --version and --help; an exit code when the program is done.
std::optional<int> handleCommandLine(QApplication& app);
void attach(QWidget& mainWindow);

} // namespace AppSetup
