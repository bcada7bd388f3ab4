#pragma once

#include <QByteArray>
#include <QString>

// A file that is only ever added to, by several programs at once: each
// write lands whole at the file's end as it is at that moment, whatever the
// others wrote meanwhile (O_APPEND; FILE_APPEND_DATA on Windows, where a
// file opened for writing keeps a position of its own and would overwrite
// what another program appended since it was opened).
class AppendOnlyFile
{
public:
    explicit AppendOnlyFile(QString path);
    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    // Opens it, made where missing.
    bool open();
    bool isOpen() const;
    // Adds bytes in one write.
    bool append(const QByteArray& bytes);
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QString m_error;
#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
