#pragma once

#include <QStringList>

// The two fixed help texts, line by line.
namespace HelpTexts {
QStringList general();
QStringList patterns();
} // namespace HelpTexts
