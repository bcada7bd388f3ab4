/*
 * Routes now() through one shared, replaceable function, or the system clock while that is empty.
 */
#include "platform/Clock.h"

namespace Clock {

namespace {
std::function<QDateTime()>& source()
{
    // Built on first use, whatever the static initialisation order.
    static std::function<QDateTime()> s;
    return s;
}
} // namespace

QDateTime now()
{
    if (const auto& s = source())
        return s();
    return QDateTime::currentDateTime();
}

void setSource(std::function<QDateTime()> newSource)
{
    source() = std::move(newSource);
}

} // namespace Clock
