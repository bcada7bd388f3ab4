#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// A D-Bus daemon of the test's own, standing in for the system bus: nothing
// of the machine's own bus is touched.
class PrivateBus
{
public:
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            m_error = QStringLiteral("needs dbus-daemon");
            return;
        }
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // With unix:dir= the daemon picks a socket name inside the temporary folder, so the
        // address is known only once it is printed. The policy lets a client own any name, which
        // the script needs to claim org.freedesktop.UDisks2.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                   QFile::encodeName(m_dir.path()) +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
        // Closing flushes the buffered text, so the daemon finds the complete configuration when
        // it starts.
        file.close();
        // Without --nofork the daemon could leave this process behind, and terminate() would miss
        // it. The 1 is the descriptor for the address, standard output, read below.
        m_daemon.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000)) {
            m_error = QStringLiteral("dbus-daemon did not start");
            return;
        }
        m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return m_address; }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

// tests/discovery/udisks2_standin.py on a private bus: a card reader with one
// card mounted at the given point. calls() lists what it was asked, in order.
class UDisksStandIn
{
public:
    UDisksStandIn(const QString& busAddress, const QString& mountPoint, const QStringList& options = {})
    {
        const QString python = QStringLiteral("/usr/bin/python3");
        m_log = m_dir.filePath(QStringLiteral("calls.log"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // D-Bus libraries look here for the system bus, so the script joins the private daemon.
        // Only the child's environment is changed, not that of the test process.
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python,
                        QStringList{QStringLiteral(ORDAVO_TESTS_SOURCE "/discovery/udisks2_standin.py"),
                                    QStringLiteral("--mount"), mountPoint, QStringLiteral("--log"), m_log} +
                            options);
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress, QStringLiteral("standin-watch"));
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            // interface() is null when the connection failed, so it is tested before use.
            if (bus.interface() &&
                bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.UDisks2")))
                break;
            // qWait keeps the event loop running, which lets QProcess notice that the script has
            // exited; a plain sleep would not.
            QTest::qWait(50);
        }
        // Asked again because the loop also ends on a timeout or an exit.
        m_running = bus.interface() &&
                    bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.UDisks2"));
        QDBusConnection::disconnectFromBus(QStringLiteral("standin-watch"));
    }
    ~UDisksStandIn()
    {
        // The script must be gone before m_dir is removed, as its log lies in there.
        m_process.kill();
        m_process.waitForFinished();
    }
    UDisksStandIn(const UDisksStandIn&) = delete;
    UDisksStandIn& operator=(const UDisksStandIn&) = delete;

    bool running() const { return m_running; }

    // "Filesystem.Unmount /org/freedesktop/UDisks2/block_devices/sdb1", ...
    QStringList calls() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // Shortens object paths: "Filesystem.Unmount /org/freedesktop/UDisks2/block_devices/sdb1"
        // is returned as "Filesystem.Unmount block_devices/sdb1", the form to compare with.
        for (QString& line : lines)
            line.remove(QStringLiteral("/org/freedesktop/UDisks2/"));
        return lines;
    }

private:
    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_process;
    bool m_running = false;
};
