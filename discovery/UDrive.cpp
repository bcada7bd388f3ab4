#include "discovery/UDrive.h"

#include "platform/FileNames.h"
#include "platform/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

TGetUSBDrive::TGetUSBDrive()
    : TGetUSBDrive(QStringLiteral("/proc/self/mountinfo"), QStringLiteral("/sys"))
{
}

TGetUSBDrive::TGetUSBDrive(QString mountInfoPath, QString sysfsRoot)
    : m_mountInfoPath(std::move(mountInfoPath)), m_sysfsRoot(std::move(sysfsRoot))
{
}

#ifdef Q_OS_WIN

QString TGetUSBDrive::FindUSBDrive()
{
    FDrive.clear();
    for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
        const wchar_t root[] = {letter, L':', L'\\', 0};
        if (FDrive.isEmpty() && GetDriveTypeW(root) == DRIVE_REMOVABLE)
            FDrive = QString::fromWCharArray(root);
    }
    return FDrive;
}

#else

namespace {

// mountinfo escapes blank, tab, newline and backslash as \ooo.
QByteArray unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

bool readFlag(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll().trimmed() == "1";
}

// The block device's sysfs folder, and for a partition its parent disk.
bool isRemovableBlockDevice(const QString& sysfsRoot, const QByteArray& majorMinor)
{
    const QString link = sysfsRoot + QStringLiteral("/dev/block/") + QString::fromLatin1(majorMinor);
    const QFileInfo info(link);
    if (!info.exists())
        return false;
    QString device = info.canonicalFilePath();
    if (QFileInfo::exists(device + QStringLiteral("/partition")))
        device = QFileInfo(device).absolutePath();
    if (QFileInfo(device).fileName().startsWith(QStringLiteral("mmcblk")))
        return true;
    return readFlag(device + QStringLiteral("/removable"));
}

} // namespace

QString TGetUSBDrive::FindUSBDrive()
{
    FDrive.clear();
    QFile table(m_mountInfoPath);
    if (!table.open(QIODevice::ReadOnly))
        return FDrive;

    QStringList mountPoints;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QByteArray& majorMinor = fields.at(2);
        if (majorMinor.startsWith("0:"))
            continue; // no device behind it (proc, tmpfs, fuse, ...)
        if (!isRemovableBlockDevice(m_sysfsRoot, majorMinor))
            continue;
        mountPoints.append(FileNames::decode(unescapeMountField(fields.at(4))));
    }
    if (mountPoints.isEmpty())
        return FDrive;
    std::sort(mountPoints.begin(), mountPoints.end());
    FDrive = SysUtils::includeTrailingPathDelimiter(mountPoints.first());
    return FDrive;
}

#endif
