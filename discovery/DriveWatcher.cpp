#include "discovery/DriveWatcher.h"

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on
#else
#include "platform/FileNames.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN

// Volume arrivals and removals are broadcast to every top-level window; the
// main window's messages pass through the application's native filters.
class DriveWatcher::DeviceMessages : public QAbstractNativeEventFilter
{
public:
    explicit DeviceMessages(DriveWatcher* watcher) : m_watcher(watcher)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~DeviceMessages() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_DEVICECHANGE)
            return false;
        if (msg->wParam != DBT_DEVICEARRIVAL && msg->wParam != DBT_DEVICEREMOVECOMPLETE)
            return false;
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(msg->lParam);
        if (header && header->dbch_devicetype == DBT_DEVTYP_VOLUME)
            m_watcher->noticeChange();
        // Others may want the message too.
        return false;
    }

private:
    DriveWatcher* m_watcher;
};

#endif

DriveWatcher::DriveWatcher(DriveDetectionPaths paths, QObject* parent) : QObject(parent), m_detection(paths)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &DriveWatcher::rescan);
    m_drives = m_detection.FindUSBDrives();
#ifdef Q_OS_WIN
    if (QCoreApplication::instance())
        m_messages = std::make_unique<DeviceMessages>(this);
#else
    m_mountTable = ::open(FileNames::encode(paths.mountInfoPath).constData(), O_RDONLY | O_CLOEXEC);
    if (m_mountTable >= 0) {
        m_notifier = new QSocketNotifier(m_mountTable, QSocketNotifier::Exception, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &DriveWatcher::noticeChange);
    }
#endif
}

DriveWatcher::~DriveWatcher()
{
#ifndef Q_OS_WIN
    delete m_notifier;
    if (m_mountTable >= 0)
        ::close(m_mountTable);
#endif
}

void DriveWatcher::noticeChange()
{
    // A desktop mounts a card's partitions one after another: one look once
    // the notices have settled, not one per notice.
    if (!m_settle.isActive())
        m_settle.start();
#ifdef Q_OS_WIN
    // A volume can be announced before its medium answers.
    QTimer::singleShot(1500, this, &DriveWatcher::rescan);
#endif
}

void DriveWatcher::rescan()
{
    const QStringList now = m_detection.FindUSBDrives();
    const QStringList before = std::exchange(m_drives, now);
    for (const QString& root : before) {
        if (!now.contains(root))
            Q_EMIT driveRemoved(root);
    }
    for (const QString& root : now) {
        if (!before.contains(root))
            Q_EMIT driveArrived(root);
    }
}
