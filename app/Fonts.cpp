#include "app/Fonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>

namespace Fonts {

namespace {

const QString Tahoma = QStringLiteral("Tahoma");
const QString CourierNew = QStringLiteral("Courier New");

// Wine's Tahoma. Its bold file is drawn no heavier than the regular one, so
// only the regular face is taken and Qt emboldens it, which comes much
// closer to Tahoma Bold.
const QString WineTahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
// Liberation Mono has the metrics of Courier New, so the fields keep their look.
const QString LiberationMono =
    QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf");
const QString LiberationMonoBold =
    QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf");

void addIfPresent(const QString& file)
{
    if (QFile::exists(file))
        QFontDatabase::addApplicationFont(file);
}

} // namespace

QStringList candidateFiles()
{
    return {WineTahoma, LiberationMono, LiberationMonoBold};
}

void load()
{
    // Faces the system has itself are used as they are.
    const QStringList installed = QFontDatabase::families();
    if (!installed.contains(Tahoma))
        addIfPresent(WineTahoma);
    if (!installed.contains(CourierNew)) {
        addIfPresent(LiberationMono);
        addIfPresent(LiberationMonoBold);
        QFont::insertSubstitution(CourierNew, QStringLiteral("Liberation Mono"));
    }
    // Without any Tahoma the nearest common sans faces, in order of likeness.
    if (!QFontDatabase::families().contains(Tahoma))
        QFont::insertSubstitutions(Tahoma,
                                   {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
}

} // namespace Fonts
