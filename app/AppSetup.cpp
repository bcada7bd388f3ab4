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
        for (const char* option : {"--version", "-v", "--help", "-h", "-?", "--help-all"}) {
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
}

void initialiseWindowing()
{
    // No display name: Qt would append it to the title of every other window
    // (" — Ordavo"), and each window shows its own title as it stands.
    QApplication::setDesktopFileName(QStringLiteral("ordavo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/ordavo.svg")));
    Fonts::load();
    // The interface is German throughout, Qt's own buttons and dialogs included.
    static QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
}

void handleCommandLine(QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Fotos und Videos von Kamera, Karte oder USB-Stick übernehmen"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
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
