#pragma once

#include <QString>

// The texts of the small progress window of a search.
namespace ProgressTexts {

// "1 Datei gefunden", "0 Dateien gefunden", "1234 Dateien gefunden"
QString filesFound(qsizetype count);

} // namespace ProgressTexts
