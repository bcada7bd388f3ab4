#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// A temporary folder tree for fixtures: files with content and modification
// time, folders, links. Removed with everything in it when it goes.
class TestDir : public QTemporaryDir
{
public:
    // The absolute path of a relative one inside the tree.
    QString file(const QString& relative) const { return QDir(path()).filePath(relative); }

    bool createFile(const QString& relative, const QByteArray& data = {}, const QDateTime& mtime = {}) const
    {
        const QString full = file(relative);
        if (!QDir().mkpath(QFileInfo(full).absolutePath()))
            return false;
        QFile f(full);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return false;
        // Closing flushes buffered data, which would set the time again.
        f.close();
        if (mtime.isValid()) {
            if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(mtime, QFileDevice::FileModificationTime))
                return false;
        }
        return true;
    }

    bool createDir(const QString& relative) const { return QDir().mkpath(file(relative)); }

    bool createLink(const QString& target, const QString& relativeLink) const
    {
        return QFile::link(target, file(relativeLink));
    }
};
