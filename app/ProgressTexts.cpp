#include "app/ProgressTexts.h"

#include "transfer/TransferEngine.h"
#include "transfer/TransferReport.h"

#include <algorithm>
#include <cmath>

namespace ProgressTexts {

QString filesFound(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 Datei gefunden") : QStringLiteral("%1 Dateien gefunden").arg(count);
}

QString timeLeft(const TransferProgress& progress, double bytesPerSecond)
{
    const QString prefix = QStringLiteral("Restzeit: ");
    // The estimate rounds up and its speed lags behind: at the end it would
    // still tell a second or more while nothing is left to read.
    const qint64 left = std::max<qint64>(0, progress.bytesTotal - progress.bytesDone);
    // Files without a byte are read once each is done.
    const bool allRead = progress.bytesOfFiles > 0
                             ? progress.bytesRead >= progress.bytesOfFiles
                             : progress.filesTotal > 0 && progress.filesDone >= progress.filesTotal;
    if (allRead)
        return prefix + (left > 0 ? QStringLiteral("wird geprüft …") : QStringLiteral("–"));
    if (bytesPerSecond <= 0)
        return prefix + QStringLiteral("wird ermittelt …");
    return prefix + QStringLiteral("etwa ") +
           TransferReport::formatDuration(qint64(std::ceil(double(left) / bytesPerSecond)));
}

} // namespace ProgressTexts
