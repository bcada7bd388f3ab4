#pragma once

#include "platform/FileNames.h"
#include "tests/common/TestDir.h"
#include "transfer/TransferEngine.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <memory>
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace TransferFixture {

// Data that differs from file to file, so a mix-up shows.
inline QByteArray pattern(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(generator.generate() & 0xff);
    return data;
}

#ifndef Q_OS_WIN
// Creates a file by its exact bytes, also where the name is not valid UTF-8.
inline bool writeFile(const QString& path, const QByteArray& data)
{
    const int fd =
        ::open(FileNames::encode(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && ok;
}

// Sets the modification time after all writing is done.
inline bool setMtime(const QString& path, const QDateTime& time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000L}};
    return ::utimensat(AT_FDCWD, FileNames::encode(path).constData(), times, 0) == 0;
}

#endif

inline QByteArray contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

inline bool exists(const QString& path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
#else
    struct stat st;
    return ::lstat(FileNames::encode(path).constData(), &st) == 0;
#endif
}

#ifndef Q_OS_WIN
inline ino_t inodeOf(const QString& path)
{
    struct stat st;
    return ::stat(FileNames::encode(path).constData(), &st) == 0 ? st.st_ino : 0;
}
#endif

inline QDateTime mtimeOf(const QString& path)
{
    return QFileInfo(path).lastModified();
}

// Everything in a folder, hidden entries included; an unfinished copy left
// behind shows here.
inline QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

inline QStringList temporaries(const QString& dir)
{
    return entries(dir).filter(QRegularExpression(QStringLiteral("^\\.ordavo-")));
}

// The reasons of a result, in list order.
inline QList<TransferProblem> problems(const TransferResult& result)
{
    QList<TransferProblem> list;
    for (const TransferFailure& failure : result.failures)
        list.append(failure.problem);
    return list;
}

inline TransferResult transfer(TransferEngine::Mode mode, const QStringList& sources,
                               const QString& destination, TransferEngine::ProgressCallback progress = {},
                               const std::atomic<bool>* cancel = nullptr, bool verify = true)
{
    TransferEngine engine(mode, sources, destination);
    engine.setProgressCallback(std::move(progress));
    engine.setCancelFlag(cancel);
    engine.setVerify(verify);
    return engine.run();
}

#ifndef Q_OS_WIN
// A folder on another filesystem than the temporary folders, without mounting.
inline std::unique_ptr<QTemporaryDir> otherFilesystem()
{
    auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/ordavo-test-XXXXXX"));
    struct stat a, b;
    if (!dir->isValid() || ::stat(QFile::encodeName(dir->path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(QDir::tempPath()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        return nullptr;
    return dir;
}

// The tests that need real mounts run in a mount namespace of their own, so
// that nothing they mount outlives them; where that is not allowed they skip.
inline bool enterPrivateMounts()
{
    static const bool allowed = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
        return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return allowed;
}

// A mount that goes when the object goes.
class Mount
{
public:
    Mount(const char* source, const QString& target, const char* type, unsigned long flags,
          const char* options)
        : m_target(QFile::encodeName(target))
    {
        m_ok = ::mount(source, m_target.constData(), type, flags, options) == 0;
        m_error = m_ok ? 0 : errno;
    }
    ~Mount()
    {
        if (m_ok)
            ::umount2(m_target.constData(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return QString::fromLocal8Bit(std::strerror(m_error)); }
    bool remountReadOnly()
    {
        return ::mount(nullptr, m_target.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_target;
    bool m_ok = false;
    int m_error = 0;
};

#endif

} // namespace TransferFixture

#ifndef Q_OS_WIN
// Mounting is tried for real: the namespace may be allowed and a mount still refused.
#define REQUIRE_MOUNT(mountObject)                                                                           \
    do {                                                                                                     \
        if (!(mountObject).ok())                                                                             \
            QSKIP(qPrintable(QStringLiteral("mount not allowed here: ") + (mountObject).error()));           \
    } while (false)

#define REQUIRE_PRIVATE_MOUNTS()                                                                             \
    do {                                                                                                     \
        if (!TransferFixture::enterPrivateMounts())                                                          \
            QSKIP("no mount namespace of our own here");                                                     \
    } while (false)
#endif
