/*
 * Turns each finished transfer into one appended record line, opening the record only when the
 * first one arrives. That opening also reads the record once, to collect the day's lines in
 * m_today and to see whether the last line lacks its end. Later calls check against that set and
 * append, without reading the file again.
 */
#include "history/ImportRecordWriter.h"

#include "history/ImportRecord.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ImportRecordWriter::ImportRecordWriter(QString path) : m_path(path), m_file(std::move(path)) {}

bool ImportRecordWriter::open()
{
    if (m_file.isOpen() || m_failed)
        return m_file.isOpen();
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!m_file.open()) {
        // Remembered, so that later transfers return at once: one attempt and one warning per
        // writer.
        m_failed = true;
        qWarning("Ordavo: %s: %s", qUtf8Printable(m_path), qUtf8Printable(m_file.errorString()));
        return false;
    }
    QFile existing(m_path);
    if (!existing.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = existing.readAll();
    m_lineOpen = !text.isEmpty() && !text.endsWith('\n');
    // The day's lines, to know a file recorded today already.
    const QByteArray day = '\t' + Clock::now().date().toString(Qt::ISODate).toLatin1() + '\t';
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line(text.constData() + start, end - start);
        if (line.contains(day))
            m_today.insert(line.toByteArray());
        start = end + 1;
    }
    return true;
}

void ImportRecordWriter::transferred(const TransferredFile& file)
{
    if (!open())
        return;
    QByteArray line = ImportRecord::line(file, Clock::now().date());
    // The lines in m_today have no line end, so it comes off before the comparison and goes back
    // on before the write.
    line.chop(1);
    if (m_today.contains(line))
        return;
    m_today.insert(line);
    line += '\n';
    // A line cut off by a crash ends here, so that this one stands on its own.
    if (m_lineOpen)
        line.prepend('\n');
    if (!m_file.append(line)) {
        qWarning("Ordavo: %s: %s", qUtf8Printable(m_path), qUtf8Printable(m_file.errorString()));
        return;
    }
    m_lineOpen = false;
}
