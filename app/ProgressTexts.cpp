#include "app/ProgressTexts.h"

namespace ProgressTexts {

QString filesFound(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 Datei gefunden") : QStringLiteral("%1 Dateien gefunden").arg(count);
}

} // namespace ProgressTexts
