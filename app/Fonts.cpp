#include "app/Fonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>

namespace Fonts {

namespace {
const QString TahomaDir = QStringLiteral("/usr/share/wine/fonts/");
const QString LiberationDir = QStringLiteral("/usr/share/fonts/truetype/liberation2/");
} // namespace

QStringList candidateFiles()
{
    return {
        TahomaDir + QStringLiteral("tahoma.ttf"),
        TahomaDir + QStringLiteral("tahomabd.ttf"),
        LiberationDir + QStringLiteral("LiberationMono-Regular.ttf"),
        LiberationDir + QStringLiteral("LiberationMono-Bold.ttf"),
    };
}

void load()
{
    for (const QString& file : candidateFiles()) {
        if (QFile::exists(file))
            QFontDatabase::addApplicationFont(file);
    }

    const QStringList families = QFontDatabase::families();
    // Liberation Mono has Courier New's metrics, so the fields keep their look.
    if (!families.contains(QStringLiteral("Courier New")))
        QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    // Without Tahoma the nearest common sans faces, in order of likeness.
    if (!families.contains(QStringLiteral("Tahoma")))
        QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                                   {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
}

} // namespace Fonts
