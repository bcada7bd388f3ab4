#pragma once

class QCoreApplication;
class QString;
class QWidget;

// What the program entry does around the window: title, version, icon,
// fonts, the command line, and the file operation with its windows.
namespace AppSetup {

// True when the command line only asks for --version or --help, which must
// work without a display.
bool asksForInformation(int argc, char* argv[]);

// Title, version and Qt's German texts; the settings store names its file
// after the title, so this comes before the window.
void initialise();
// Icon and fonts; needs the GUI application.
void initialiseWindowing();
// What --version prints after the program's name: version and licence.
QString versionText();
// Answers --version and --help (printing and exiting), rejects unknown
// options, all in German.
void handleCommandLine(QCoreApplication& app);
void attach(QWidget& mainWindow);

} // namespace AppSetup
