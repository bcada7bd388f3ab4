#pragma once

#include "discovery/DriveDetectionPaths.h"

#include <QString>
#include <QStringList>

// Finds the first removable drive of the machine, so a card or stick can be
// the source without typing its path.
//
// Linux: a mounted file system counts when every disk beneath it is a card or
// stick (see UDrive.cpp) with a medium in it, and no disk beneath it holds the
// running system; the result is the mount point that sorts first, with a
// trailing "/". Windows: the drive roots C:\ to Z:\ are asked for their type;
// the first DRIVE_REMOVABLE one with a medium in it wins (an empty slot of a
// card reader is passed over).
class TGetUSBDrive
{
public:
    explicit TGetUSBDrive(DriveDetectionPaths paths = {});

    // Looks at all drives on every call; empty text when there is none.
    QString FindUSBDrive();
    // Every drive that counts, in the same order; the first is FindUSBDrive's.
    QStringList FindUSBDrives() const;

private:
    QString FDrive;
    DriveDetectionPaths m_paths;
};
