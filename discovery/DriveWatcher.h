#pragma once

#include "discovery/UDrive.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

class QSocketNotifier;

// Tells when a removable drive appears or goes, by the rules of the automatic
// drive choice (TGetUSBDrive). The drives there when it starts are known and
// not announced.
//
// Linux: the kernel flags the mount table (poll on /proc/self/mountinfo,
// POLLPRI) whenever anything is mounted or unmounted; no other service is
// needed. Windows: the system's volume arrival and removal messages to the
// application's windows (WM_DEVICECHANGE). Either way the drives are looked at
// again a moment after the notice, when the file system is ready.
class DriveWatcher : public QObject
{
    Q_OBJECT

public:
    explicit DriveWatcher(DriveDetectionPaths paths = {}, QObject* parent = nullptr);
    ~DriveWatcher() override;
    DriveWatcher(const DriveWatcher&) = delete;
    DriveWatcher& operator=(const DriveWatcher&) = delete;

    // The drives found at the last look, as TGetUSBDrive gives them.
    QStringList drives() const { return m_drives; }

    // Looks at the drives now and announces what changed.
    void rescan();

    // How long after a notice the drives are looked at.
    static constexpr int SettleMs = 150;

Q_SIGNALS:
    void driveArrived(const QString& root);
    void driveRemoved(const QString& root);

private:
    void noticeChange();

    TGetUSBDrive m_detection;
    QStringList m_drives;
    QTimer m_settle;
#ifdef Q_OS_WIN
    class DeviceMessages;
    std::unique_ptr<DeviceMessages> m_messages;
#else
    int m_mountTable = -1;
    QSocketNotifier* m_notifier = nullptr;
#endif
};
