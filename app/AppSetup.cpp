#include "app/AppSetup.h"

#include "app/Fonts.h"
#include "app/ShellFileOperation.h"
#include "shell/UGetFolderDialog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>
#include <cstring>

namespace AppSetup {

bool asksForInformation(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"--version", "-v", "--help", "-h", "-?"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

void initialise()
{
    QCoreApplication::setApplicationName(QStringLiteral("Ordavo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tamsel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORDAVO_VERSION));
    // The interface is German throughout, Qt's own buttons, dialogs and the
    // command line's messages included; they are read before the window.
    static QTranslator qtTexts;
    if (qtTexts.isEmpty() &&
        qtTexts.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
}

void initialiseWindowing()
{
    // No display name: Qt would append it to the title of every other window
    // (" — Ordavo"), and each window shows its own title as it stands.
    QApplication::setDesktopFileName(QStringLiteral("ordavo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/ordavo.svg")));
    Fonts::load();
    Fonts::useWindowFamilyEverywhere();
}

QString versionText()
{
    return QStringLiteral(ORDAVO_VERSION
                          "\n"
                          "Lizenz: GPL-3.0-or-later (GNU General Public License, Version 3 oder später)\n"
                          "Dies ist freie Software: Sie dürfen sie ändern und weitergeben.\n"
                          "Es gibt keine Garantie, soweit gesetzlich zulässig.");
}

void handleCommandLine(QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Fotos und Videos von Kamera, Karte oder USB-Stick übernehmen"));
    // Options of its own rather than Qt's, so that their descriptions are
    // German also where Qt's German texts are missing.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("?"), QStringLiteral("help")},
                                  QStringLiteral("Zeigt diese Hilfe an."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Zeigt die Version und die Lizenz an."));
    parser.addOption(help);
    parser.addOption(version);
    parser.process(app);
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(version)) {
        // Qt prints "<name> <version>" (on Windows in a message box when no
        // console is attached); the licence follows on the next lines.
        QCoreApplication::setApplicationVersion(versionText());
        parser.showVersion();
    }
}

void attach(QWidget& mainWindow)
{
    // Transfers show their progress window and one message at the end.
    static ShellFileOperation fileOperation;
    FileOperation::setCurrent(&fileOperation);
    // The folder chooser is modal to the window also when none is active.
    setFolderDialogOwner(&mainWindow);
}

} // namespace AppSetup
