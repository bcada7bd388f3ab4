/*
 * Puts a small ext4 image on a free loop device and gives tests the device path and its
 * major:minor number. The constructor does all the set-up and keeps any failure as text, so a test
 * checks usability first, for which the macro at the end serves. Mounting and unmounting can then
 * be repeated on the same device, and the destructor undoes whatever is left.
 */
#pragma once

#include "common/ScratchFileSystem.h"

#include <QFileInfo>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// A card for the drive tests: an ext4 image on a loop device of its own,
// mounted and unmounted when the test says, in the process's private mount
// namespace (see ScratchFileSystem.h). The device exists before the mount, so
// a fake sysfs (FakeMachine) can describe its disk first.
class LoopDrive
{
public:
    LoopDrive()
    {
        m_error = ScratchFileSystem::unavailable(ScratchFileSystem::Kind::Ext4);
        if (m_error.isEmpty() &&
            QStandardPaths::findExecutable(QStringLiteral("losetup"),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty())
            m_error = QStringLiteral("needs losetup");
        if (!m_error.isEmpty())
            return;
        const QString image = m_work.filePath(QStringLiteral("card.img"));
        // Each tool needs the result of the one before, so the chain stops at the first failure,
        // with m_error set by run(). The device that losetup picks is printed because of --show
        // and lands in m_device.
        if (!run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("16M"), image}) ||
            !run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image}) ||
            !run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image},
                 &m_device))
            return;
        struct stat info = {};
        if (::stat(QFile::encodeName(m_device).constData(), &info) != 0) {
            m_error = QStringLiteral("no %1").arg(m_device);
            return;
        }
        // st_rdev is the number of the device itself, not of the file system holding its node.
        // This is set last, so a non-empty value means that every step worked.
        m_majorMinor = QStringLiteral("%1:%2").arg(major(info.st_rdev)).arg(minor(info.st_rdev));
    }
    ~LoopDrive()
    {
        // The mount keeps the device busy, so it goes first. The detach depends on m_device, not
        // on usable(), as the device may be attached although stat failed.
        unmount();
        if (!m_device.isEmpty())
            run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_device});
    }
    LoopDrive(const LoopDrive&) = delete;
    LoopDrive& operator=(const LoopDrive&) = delete;

    // Why there is no drive; empty when there is one.
    QString error() const
    {
        return m_majorMinor.isEmpty() && m_error.isEmpty() ? QStringLiteral("?") : m_error;
    }
    bool usable() const { return !m_majorMinor.isEmpty(); }
    // "loop3", and "7:3".
    QString name() const { return QFileInfo(m_device).fileName(); }
    QString majorMinor() const { return m_majorMinor; }
    QString device() const { return m_device; }

    bool mount(const QString& point)
    {
        // Only one mount point is remembered, so unmount before mounting elsewhere.
        if (!QDir().mkpath(point) || ::mount(QFile::encodeName(m_device).constData(),
                                             QFile::encodeName(point).constData(), "ext4", 0, nullptr) != 0)
            return false;
        m_mountPoint = point;
        return true;
    }
    bool unmount()
    {
        // Having nothing mounted counts as success, which lets the destructor call this after a
        // test's own unmount.
        if (m_mountPoint.isEmpty())
            return true;
        if (::umount2(QFile::encodeName(m_mountPoint).constData(), 0) != 0)
            return false;
        m_mountPoint.clear();
        return true;
    }

private:
    bool run(const QString& tool, const QStringList& arguments, QString* output = nullptr)
    {
        // With a folder list, findExecutable ignores PATH; the bare name used as fallback makes
        // QProcess search it.
        QString program = QStandardPaths::findExecutable(
            tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
        QProcess process;
        process.start(program.isEmpty() ? tool : program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            m_error = QStringLiteral("%1 failed: %2")
                          .arg(tool, QString::fromLocal8Bit(process.readAllStandardError()));
            return false;
        }
        if (output)
            *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        return true;
    }

    QTemporaryDir m_work;
    QString m_device;
    QString m_majorMinor;
    QString m_mountPoint;
    QString m_error;
};

// A macro, because QSKIP and QFAIL must return from the test function itself. "needs losetup"
// skips, while "losetup failed: ..." or "no /dev/loop3" fails.
#define REQUIRE_LOOP_DRIVE(drive)                                                                            \
    do {                                                                                                     \
        if (!(drive).usable()) {                                                                             \
            const QString why = (drive).error();                                                             \
            if (why.startsWith(QStringLiteral("needs")) || why.startsWith(QStringLiteral("no mount")))       \
                QSKIP(qPrintable(why));                                                                      \
            QFAIL(qPrintable(why));                                                                          \
        }                                                                                                    \
    } while (false)
