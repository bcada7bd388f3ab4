#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// Real file systems on loop images, as they are on cards and archive disks:
// the kernel's own (ext4, xfs, btrfs) and those that come through FUSE
// (exFAT, FAT32, NTFS). Everything is mounted in a mount namespace of this
// process's own, so nothing is seen outside the test, and unmounted when the
// object goes.
namespace ScratchMounts {

// Must run before any thread exists: unshare refuses a mount namespace of its
// own to a process whose threads share its file-system context. Hence a static
// initialiser, run before main.
inline bool enterPrivateNamespace()
{
    if (::geteuid() != 0)
        return false;
    if (::unshare(CLONE_NEWNS) != 0)
        return false;
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

inline const bool privateNamespace = enterPrivateNamespace();

} // namespace ScratchMounts

class ScratchFileSystem
{
public:
    enum class Kind
    {
        Ext4,
        Xfs,
        Btrfs,
        Exfat,
        Fat32,
        Ntfs
    };

    static QString name(Kind kind)
    {
        switch (kind) {
        case Kind::Ext4:
            return QStringLiteral("ext4");
        case Kind::Xfs:
            return QStringLiteral("xfs");
        case Kind::Btrfs:
            return QStringLiteral("btrfs");
        case Kind::Exfat:
            return QStringLiteral("exfat");
        case Kind::Fat32:
            return QStringLiteral("fat32");
        case Kind::Ntfs:
            return QStringLiteral("ntfs");
        }
        return {};
    }

    // Why this kind cannot be made here; empty when it can.
    static QString unavailable(Kind kind)
    {
        if (::geteuid() != 0)
            return QStringLiteral("needs root to mount file system images");
        if (!ScratchMounts::privateNamespace)
            return QStringLiteral("no mount namespace of our own here");
        const bool fuse = kind == Kind::Exfat || kind == Kind::Fat32 || kind == Kind::Ntfs;
        if (fuse && ::access("/dev/fuse", R_OK | W_OK) != 0)
            return QStringLiteral("needs FUSE (/dev/fuse)");
        for (const QString& tool : tools(kind)) {
            if (findTool(tool).isEmpty())
                return QStringLiteral("needs %1 (install the package that brings it)").arg(tool);
        }
        return {};
    }

    // Sizes below a file system's minimum are raised to it.
    explicit ScratchFileSystem(Kind kind, int megabytes = 64) : m_kind(kind)
    {
        if (const QString why = unavailable(kind); !why.isEmpty()) {
            m_error = why;
            return;
        }
        if (kind == Kind::Xfs)
            megabytes = std::max(megabytes, 320);
        if (kind == Kind::Btrfs)
            megabytes = std::max(megabytes, 128);
        m_image = m_work.filePath(QStringLiteral("image"));
        m_mountPoint = m_work.filePath(QStringLiteral("mnt"));
        if (!m_work.isValid() || !QDir().mkpath(m_mountPoint)) {
            m_error = QStringLiteral("no scratch folder");
            return;
        }
        if (!run(QStringLiteral("truncate"),
                 {QStringLiteral("-s"), QStringLiteral("%1M").arg(megabytes), m_image}))
            return;
        if (!makeFileSystem() || !mount())
            return;
        m_mounted = true;
    }

    ~ScratchFileSystem()
    {
        if (m_mounted) {
            // A FUSE driver may still be finishing its last reply; retry briefly.
            for (int attempt = 0; attempt < 50; ++attempt) {
                if (::umount2(QFile::encodeName(m_mountPoint).constData(), 0) == 0 || errno == EINVAL)
                    break;
                QThread::msleep(100);
            }
        }
        if (!m_loopDevice.isEmpty())
            run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loopDevice});
    }

    ScratchFileSystem(const ScratchFileSystem&) = delete;
    ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    // The mount point, without a trailing slash.
    QString path() const { return m_mountPoint; }
    QString filePath(const QString& relative) const { return m_mountPoint + u'/' + relative; }
    Kind kind() const { return m_kind; }

    // Kills the FUSE driver serving the mount, as a crash of it would: every
    // call on the mount fails from then on. False where no driver was found.
    bool killDriver()
    {
        const QByteArray point = QFile::encodeName(m_mountPoint);
        const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& entry : processes) {
            bool number = false;
            const pid_t pid = pid_t(entry.toInt(&number));
            if (!number || pid == ::getpid())
                continue;
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().split('\0').contains(point))
                continue;
            if (::kill(pid, SIGKILL) != 0)
                return false;
            for (int attempt = 0; attempt < 100 && ::kill(pid, 0) == 0; ++attempt)
                QThread::msleep(20);
            return true;
        }
        return false;
    }

    // Mounts the image again after its driver was killed, to see what
    // reached it.
    bool remount()
    {
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
        m_mounted = m_kind == Kind::Exfat
                        ? run(QStringLiteral("mount.exfat-fuse"), {m_loopDevice, m_mountPoint})
                        : mount();
        return m_mounted;
    }

private:
    static QStringList tools(Kind kind)
    {
        switch (kind) {
        case Kind::Ext4:
            return {QStringLiteral("mkfs.ext4")};
        case Kind::Xfs:
            return {QStringLiteral("mkfs.xfs")};
        case Kind::Btrfs:
            return {QStringLiteral("mkfs.btrfs")};
        case Kind::Exfat:
            return {QStringLiteral("mkfs.exfat"), QStringLiteral("mount.exfat-fuse"),
                    QStringLiteral("losetup")};
        case Kind::Fat32:
            return {QStringLiteral("mkfs.vfat"), QStringLiteral("fusefat")};
        case Kind::Ntfs:
            return {QStringLiteral("mkntfs"), QStringLiteral("ntfs-3g")};
        }
        return {};
    }

    static QString findTool(const QString& tool)
    {
        return QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                     QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    }

    bool run(const QString& tool, const QStringList& arguments, QString* output = nullptr)
    {
        QString program = findTool(tool);
        if (program.isEmpty())
            program = tool;
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        // FUSE drivers go to the background once mounted; their inherited output
        // stays open, so wait for the exit, not for the end of the output.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            m_error = QStringLiteral("%1 failed: %2").arg(tool, QString::fromLocal8Bit(process.readAll()));
            return false;
        }
        if (output)
            *output = QString::fromLocal8Bit(process.readAll()).trimmed();
        return true;
    }

    bool makeFileSystem()
    {
        switch (m_kind) {
        case Kind::Ext4:
            return run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), m_image});
        case Kind::Xfs:
            return run(QStringLiteral("mkfs.xfs"), {QStringLiteral("-q"), QStringLiteral("-f"), m_image});
        case Kind::Btrfs:
            return run(QStringLiteral("mkfs.btrfs"), {QStringLiteral("-q"), QStringLiteral("-f"), m_image});
        case Kind::Exfat:
            return run(QStringLiteral("mkfs.exfat"), {m_image});
        case Kind::Fat32:
            return run(QStringLiteral("mkfs.vfat"), {QStringLiteral("-F"), QStringLiteral("32"), m_image});
        case Kind::Ntfs:
            return run(QStringLiteral("mkntfs"), {QStringLiteral("-F"), QStringLiteral("-q"), m_image});
        }
        return false;
    }

    bool mount()
    {
        switch (m_kind) {
        case Kind::Ext4:
        case Kind::Xfs:
        case Kind::Btrfs:
            return run(QStringLiteral("mount"),
                       {QStringLiteral("-o"), QStringLiteral("loop"), m_image, m_mountPoint});
        case Kind::Exfat:
            // The exFAT driver wants a block device.
            if (!run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), m_image},
                     &m_loopDevice))
                return false;
            return run(QStringLiteral("mount.exfat-fuse"), {m_loopDevice, m_mountPoint});
        case Kind::Fat32:
            return run(QStringLiteral("fusefat"),
                       {QStringLiteral("-o"), QStringLiteral("rw+"), m_image, m_mountPoint});
        case Kind::Ntfs:
            return run(QStringLiteral("ntfs-3g"), {m_image, m_mountPoint});
        }
        return false;
    }

    Kind m_kind;
    QTemporaryDir m_work;
    QString m_image;
    QString m_mountPoint;
    QString m_loopDevice;
    QString m_error;
    bool m_mounted = false;
};

// Skips where this machine cannot make the file system; fails where it could
// and did not, so a broken fixture never passes as a skip.
#define REQUIRE_SCRATCH(fileSystem)                                                                          \
    do {                                                                                                     \
        const QString why = ScratchFileSystem::unavailable((fileSystem).kind());                             \
        if (!why.isEmpty())                                                                                  \
            QSKIP(qPrintable(ScratchFileSystem::name((fileSystem).kind()) + QStringLiteral(": ") + why));    \
        if (!(fileSystem).mounted())                                                                         \
            QFAIL(qPrintable(ScratchFileSystem::name((fileSystem).kind()) + QStringLiteral(": ") +           \
                             (fileSystem).error()));                                                         \
    } while (false)
