#include "core/Readiness.h"

#include "platform/SysUtils.h"

Readiness evaluateReadiness(const ReadinessInput& input, const DirectoryTest& directoryExists)
{
    Readiness r;
    const auto red = [&r](const QString& hint) {
        ++r.redCount;
        r.redHint = hint;
    };
    const auto yellow = [&r](const QString& hint) {
        ++r.yellowCount;
        r.yellowHint = hint;
    };

    if (!directoryExists(input.source))
        red(ReadinessHints::SourceMissing);
    if (!directoryExists(input.target))
        red(ReadinessHints::TargetMissing);
    if (SysUtils::isBlank(input.extensions))
        red(ReadinessHints::NoExtensions);
    if (input.lastRefreshedSource == input.source && input.checkedCount == 0)
        red(ReadinessHints::NothingChecked);
    if (SysUtils::isBlank(input.pattern)) {
        yellow(ReadinessHints::PatternBlank);
        r.countColour = CountColour::Red;
    }
    if (input.source != input.lastRefreshedSource)
        yellow(ReadinessHints::NotRefreshed);

    if (r.redCount > 0) {
        r.light = Light::Red;
        r.startEnabled = false;
    } else if (r.yellowCount > 0) {
        r.light = Light::Yellow;
        r.startEnabled = true;
    } else {
        r.light = Light::Green;
        r.startEnabled = true;
        r.countColour = CountColour::Black;
    }
    return r;
}
