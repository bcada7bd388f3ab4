#pragma once

class QCoreApplication;
class QWidget;

// What the program entry does around the window: title, version, icon,
// fonts, the command line, and the file operation with its windows.
namespace AppSetup {

// True when the command line only asks for --version or --help, which must
// work without a display.
bool asksForInformation(int argc, char* argv[]);

// Title and version; the settings store names its file after the title, so
// this comes before the window.
void initialise();
// Icon and fonts; needs the GUI application.
void initialiseWindowing();
// Answers --version and --help (printing and exiting), rejects unknown options.
void handleCommandLine(QCoreApplication& app);
void attach(QWidget& mainWindow);

} // namespace AppSetup
