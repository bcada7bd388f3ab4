/*
 * Opens a file, creating it if need be, so that what is written lands at its end even when another
 * program appends too. Windows and POSIX each have their own half with the same methods: open()
 * must succeed before append(), and the destructor closes the file. When either of the two fails,
 * it returns false and leaves the system's message in m_error.
 */
#include "platform/AppendOnlyFile.h"

#include "platform/FileNames.h"

#include <QDir>
#include <cerrno>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

AppendOnlyFile::AppendOnlyFile(QString path) : m_path(std::move(path)) {}

#ifdef Q_OS_WIN

AppendOnlyFile::~AppendOnlyFile()
{
    if (m_handle)
        ::CloseHandle(m_handle);
}

bool AppendOnlyFile::isOpen() const
{
    return m_handle != nullptr;
}

bool AppendOnlyFile::open()
{
    if (m_handle)
        return true;
    // Appending only, without the right to write elsewhere: the system puts
    // each write at the end.
    const HANDLE handle =
        ::CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(m_path).utf16()),
                      FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed CreateFileW gives INVALID_HANDLE_VALUE, not null; keeping it out of m_handle lets
    // null alone mean not open.
    if (handle == INVALID_HANDLE_VALUE) {
        m_error = qt_error_string(int(::GetLastError()));
        return false;
    }
    m_handle = handle;
    return true;
}

bool AppendOnlyFile::append(const QByteArray& bytes)
{
    DWORD written = 0;
    // A write that takes fewer bytes than asked counts as failed; the rest is not sent after it.
    if (!m_handle || !::WriteFile(m_handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr) ||
        written != DWORD(bytes.size())) {
        m_error = qt_error_string(m_handle ? int(::GetLastError()) : ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

#else

AppendOnlyFile::~AppendOnlyFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool AppendOnlyFile::isOpen() const
{
    return m_fd >= 0;
}

bool AppendOnlyFile::open()
{
    if (m_fd >= 0)
        return true;
    m_fd = ::open(FileNames::encode(m_path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_error = qt_error_string(errno);
        return false;
    }
    return true;
}

bool AppendOnlyFile::append(const QByteArray& bytes)
{
    // write() may take only a part: of 100 bytes with 60 written, the next round starts at 60. A
    // call interrupted by a signal before it wrote anything is repeated.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so EIO stands in for it.
            m_error = qt_error_string(n < 0 ? errno : EIO);
            return false;
        }
        done += n;
    }
    return true;
}

#endif
