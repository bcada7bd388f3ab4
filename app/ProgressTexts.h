#pragma once

#include <QString>

struct TransferProgress;

// The texts of the progress windows: the small one of a search, the
// transfer's time left.
namespace ProgressTexts {

// "1 Datei gefunden", "0 Dateien gefunden", "1234 Dateien gefunden"
QString filesFound(qsizetype count);

// "Restzeit: etwa 1:05" from the bar's speed (bytes per second, 0 while not
// known). Once every file is read from the card no time is told: only the
// reading back is left ("wird geprüft …"), or nothing ("–").
QString timeLeft(const TransferProgress& progress, double bytesPerSecond);

} // namespace ProgressTexts
