#include "app/Fonts.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

namespace Fonts {

namespace {

const QString Tahoma = QStringLiteral("Tahoma");
const QString CourierNew = QStringLiteral("Courier New");

// Liberation Sans has a real bold face close to Tahoma Bold in width and
// weight; Wine's Tahoma draws its bold no heavier than its regular face and
// Qt does not embolden an application font, so the window's bold texts would
// all look regular.
const QString LiberationSans =
    QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
const QString LiberationSansBold =
    QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf");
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

QString windowFamily()
{
    return Tahoma;
}

void useWindowFamilyEverywhere()
{
    QFont font = QApplication::font();
    font.setFamilies({Tahoma});
    // Without a class name this also drops the per-class fonts the platform
    // set (message box, tooltip), so every window follows.
    QApplication::setFont(font);
}

QStringList candidateFiles()
{
    return {LiberationSans, LiberationSansBold, LiberationMono, LiberationMonoBold};
}

void load()
{
    // Faces the system has itself are used as they are.
    const QStringList installed = QFontDatabase::families();
    if (!installed.contains(Tahoma)) {
        addIfPresent(LiberationSans);
        addIfPresent(LiberationSansBold);
        QFont::insertSubstitutions(Tahoma,
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    }
    if (!installed.contains(CourierNew)) {
        addIfPresent(LiberationMono);
        addIfPresent(LiberationMonoBold);
        QFont::insertSubstitution(CourierNew, QStringLiteral("Liberation Mono"));
    }
}

} // namespace Fonts
