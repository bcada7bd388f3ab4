#pragma once

#include <QDateTime>
#include <functional>

// The local date and time, read once per use with milliseconds. Tests replace
// the source so folder names and previews are exact.
namespace Clock {

QDateTime now();

// An empty function restores the real clock.
void setSource(std::function<QDateTime()> source);

} // namespace Clock
