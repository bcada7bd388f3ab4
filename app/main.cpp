#include "app/AppSetup.h"
#include "app/UfrmOrdavo_Main.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The settings store names its file after the title, so it comes first.
    AppSetup::initialise(app);
    if (const auto exitCode = AppSetup::handleCommandLine(app))
        return *exitCode;

    TfrmOrdalvoMain frmOrdalvoMain;
    AppSetup::attach(frmOrdalvoMain);
    frmOrdalvoMain.show();
    return app.exec();
}
