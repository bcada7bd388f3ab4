/*
 * Runs a Python FUSE script as a child process and talks to it in lines: requests go to its
 * standard input, replies come back on its standard output. The constructor waits for the word
 * "ready"; after that command() sends one line and takes one back, while dump() reads on until
 * "end". Replies carry nothing that ties them to a request, so one must be read in full before the
 * next is sent. Check unavailable() and then mounted() before using path().
 */
#pragma once

#include "common/ScratchFileSystem.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <sys/mount.h>
#include <unistd.h>

// A file as it survived a power cut.
struct DurableFile
{
    qint64 size = 0;
    QByteArray sha256; // hex
    qint64 mtimeNs = 0;
};

// One mount of power_cut_fs.py, driven through its standard input and output.
class PowerCutDrive
{
public:
    // Why the drive cannot be made here; empty when it can.
    static QString unavailable()
    {
        if (::geteuid() != 0)
            return QStringLiteral("needs root to mount a FUSE file system");
        if (!ScratchMounts::privateNamespace)
            return QStringLiteral("no mount namespace of our own here");
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            return QStringLiteral("needs FUSE (/dev/fuse)");
        if (python().isEmpty())
            return QStringLiteral("needs python3 with fusepy (Debian: python3-fusepy)");
        return {};
    }

    PowerCutDrive()
    {
        if (!m_work.isValid() || !QDir().mkpath(path())) {
            m_error = QStringLiteral("no scratch folder");
            return;
        }
        // POWER_CUT_FS has to expand to a string literal, since QStringLiteral builds its data at
        // compile time.
        m_process.start(python(), {QStringLiteral(POWER_CUT_FS), path()});
        const QByteArray ready = readLine();
        if (ready != "ready") {
            m_error = QStringLiteral("power_cut_fs.py did not start: ") + QString::fromLocal8Bit(ready) +
                      QString::fromLocal8Bit(m_process.readAllStandardError());
            return;
        }
        m_mounted = true;
    }

    ~PowerCutDrive()
    {
        // MNT_DETACH takes the mount out of the tree even while files on it are open. It must be
        // gone before m_work removes its folder, or the removal would descend into the mounted
        // drive.
        if (m_mounted)
            ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    PowerCutDrive(const PowerCutDrive&) = delete;
    PowerCutDrive& operator=(const PowerCutDrive&) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_work.filePath(QStringLiteral("mnt")); }

    QByteArray command(const QByteArray& line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(5000);
        return readLine();
    }

    // What survived, by path inside the drive.
    QMap<QString, DurableFile> dump()
    {
        QMap<QString, DurableFile> files;
        m_process.write("dump\n");
        // readLine() returns an empty line on a timeout or when the script has exited, so the loop
        // ends then too, with the entries read so far.
        for (QByteArray line = readLine(); !line.isEmpty() && line != "end"; line = readLine()) {
            const QList<QByteArray> fields = line.split('\t');
            // A line "a.jpg", "5", hash, "1000", parted by tabs, becomes key a.jpg with size 5 and
            // mtimeNs 1000; a line with another number of fields is skipped.
            if (fields.size() == 4)
                files.insert(QString::fromUtf8(fields[0]),
                             {fields[1].toLongLong(), fields[2], fields[3].toLongLong()});
        }
        return files;
    }

private:
    static QString python()
    {
        // Probed once per process; an empty result is kept as well, so installing the module has
        // no effect until the next run.
        static const QString found = [] {
            // Debian's python3 first: another one on the PATH may lack fusepy.
            for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
                QProcess probe;
                probe.start(candidate,
                            {QStringLiteral("-c"),
                             QStringLiteral("try:\n import fusepy\nexcept ImportError:\n import fuse")});
                if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
                    probe.exitCode() == 0)
                    return candidate;
            }
            return QString();
        }();
        return found;
    }

    QByteArray readLine()
    {
        // Data may arrive in part of a line, hence the loop; the 10 seconds apply to each wait,
        // not to the whole line. Lines already buffered are still handed out after the script has
        // exited.
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(10000))
                return {};
        }
        return m_process.readLine().trimmed();
    }

    QTemporaryDir m_work;
    QProcess m_process;
    QString m_error;
    bool m_mounted = false;
};
