#include "history/ImportRecordWriter.h"

#include "history/ImportRecord.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFileInfo>

ImportRecordWriter::ImportRecordWriter(QString path) : m_path(std::move(path)) {}

bool ImportRecordWriter::open()
{
    if (m_file.isOpen() || m_failed)
        return m_file.isOpen();
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_file.setFileName(m_path);
    // Appending: each line lands at the end whatever another program wrote
    // meanwhile; unbuffered, so that each line goes out in one write.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        m_failed = true;
        qWarning("Ordavo: %s: %s", qUtf8Printable(m_path), qUtf8Printable(m_file.errorString()));
        return false;
    }
    QFile existing(m_path);
    if (existing.open(QIODevice::ReadOnly) && existing.size() > 0 && existing.seek(existing.size() - 1)) {
        char last = '\n';
        existing.getChar(&last);
        m_lineOpen = last != '\n';
    }
    return true;
}

void ImportRecordWriter::transferred(const TransferredFile& file)
{
    if (!open())
        return;
    QByteArray line = ImportRecord::line(file, Clock::now().date());
    // A line cut off by a crash ends here, so that this one stands on its own.
    if (m_lineOpen)
        line.prepend('\n');
    if (m_file.write(line) != line.size() || !m_file.flush()) {
        qWarning("Ordavo: %s: %s", qUtf8Printable(m_path), qUtf8Printable(m_file.errorString()));
        return;
    }
    m_lineOpen = false;
}
