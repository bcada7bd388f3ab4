#pragma once

#include <QString>

// Finds the first removable drive of the machine, so a card or stick can be
// the source without typing its path.
//
// Linux: every mount of a block device whose disk has the sysfs "removable"
// flag set, or is an SD/MMC card (mmcblk*), counts; the result is the mount
// point that sorts first, with a trailing "/". Windows: the drive roots C:\ to
// Z:\ are asked for their type; the first DRIVE_REMOVABLE one wins.
class TGetUSBDrive
{
public:
    TGetUSBDrive();
    // For tests: a fake mount table and sysfs root make fake machines.
    TGetUSBDrive(QString mountInfoPath, QString sysfsRoot);

    // Looks at all drives on every call; empty text when there is none.
    QString FindUSBDrive();

private:
    QString FDrive;
    QString m_mountInfoPath;
    QString m_sysfsRoot;
};
