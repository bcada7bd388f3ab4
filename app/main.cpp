/*
 * Picks one of three runs from the command line, thumbnail helper, printed information or window,
 * testing for the first two before any application object exists.
 */
#include "app/AppSetup.h"
#include "app/RunningMark.h"
#include "app/UfrmOrdavo_Main.h"
#include "thumbnails/ThumbnailHelper.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Started by the window to decode thumbnails, apart from it.
    if (ThumbnailHelper::isCalled(argc, argv))
        return ThumbnailHelper::run(argc, argv);
    if (AppSetup::asksForInformation(argc, argv)) {
        QCoreApplication app(argc, argv);
        AppSetup::initialise();
        AppSetup::handleCommandLine(app);
        return 0;
    }

    QApplication app(argc, argv);
    // Declared before the window, so it outlives it and ends before the application object.
    const RunningMark running;
    AppSetup::initialise();
    AppSetup::initialiseWindowing();
    AppSetup::handleCommandLine(app);

    TfrmOrdalvoMain frmOrdalvoMain;
    AppSetup::attach(frmOrdalvoMain);
    frmOrdalvoMain.show();
    return app.exec();
}
