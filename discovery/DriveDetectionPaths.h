#pragma once

#include <QString>

// Where the removable-drive detection looks on Linux: the mount table and the
// root of sysfs. Tests point them at fake machines.
struct DriveDetectionPaths
{
    QString mountInfoPath = QStringLiteral("/proc/self/mountinfo");
    QString sysfsRoot = QStringLiteral("/sys");
};
