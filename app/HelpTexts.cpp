#include "app/HelpTexts.h"

namespace HelpTexts {
QStringList general()
{
    return {};
}
QStringList patterns()
{
    return {};
}
} // namespace HelpTexts
