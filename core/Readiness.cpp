/*
 * Runs its checks in a fixed order without stopping at the first failure, counting red and yellow
 * conditions, then derives the light from the counts. Disk questions go through the callables
 * passed in: directoryExists must be set, while an empty sameDrive skips that check.
 */
#include "core/Readiness.h"

#include "platform/SysUtils.h"

Readiness evaluateReadiness(const ReadinessInput& input, const DirectoryTest& directoryExists,
                            const SecondTargetInput& second, const SameDriveTest& sameDrive)
{
    Readiness r;
    const auto red = [&r](const QString& hint) {
        ++r.redCount;
        // Overwrites the earlier hint, so the order of the checks below decides which one is
        // shown.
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
    const bool secondTargetThere = second.used && directoryExists(second.folder);
    if (second.used && !secondTargetThere)
        red(ReadinessHints::SecondTargetMissing);
    if (SysUtils::isBlank(input.extensions))
        red(ReadinessHints::NoExtensions);
    // An empty selection counts only for a list read from the current source; otherwise
    // NotRefreshed warns instead.
    if (input.lastRefreshedSource == input.source && input.checkedCount == 0)
        red(ReadinessHints::NothingChecked);
    if (SysUtils::isBlank(input.pattern)) {
        yellow(ReadinessHints::PatternBlank);
        r.countColour = CountColour::Red;
    }
    // Two copies on one drive do not survive its loss: a warning, not a
    // stop, since the user may know better.
    if (secondTargetThere && sameDrive && sameDrive(input.target, second.folder))
        yellow(ReadinessHints::SecondTargetSameDrive);
    if (input.source != input.lastRefreshedSource)
        yellow(ReadinessHints::NotRefreshed);

    // One red outweighs any number of yellows: redCount 1 with yellowCount 2 still disables the
    // start.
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
