#include "app/AppSetup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QWidget>

namespace AppSetup {

void initialise(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Ordavo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ordavo"));
    QApplication::setOrganizationName(QStringLiteral("Tamsel"));
    QApplication::setApplicationVersion(QStringLiteral(ORDAVO_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/ordavo.svg")));
    Q_UNUSED(app);
}

std::optional<int> handleCommandLine(QApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fotos und Videos von Kamera, Karte oder USB-Stick übernehmen"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app); // --help and --version print and exit here
    return std::nullopt;
}

void attach(QWidget& mainWindow)
{
    Q_UNUSED(mainWindow);
}

} // namespace AppSetup
