#include "history/ImportRecordFile.h"

#include <QFile>

namespace {

constexpr qsizetype TailSize = 4096;

} // namespace

ImportRecordFile::ImportRecordFile(QString path) : m_path(std::move(path)) {}

void ImportRecordFile::forget()
{
    m_record = ImportRecord();
    m_taken = 0;
    m_tail.clear();
}

const ImportRecord& ImportRecordFile::update()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        forget();
        return m_record;
    }
    if (m_taken > 0) {
        // Lines are only ever appended: the bytes taken in are still where
        // they were, unless someone cut or rewrote the record.
        const bool same = file.size() >= m_taken && file.seek(m_taken - m_tail.size()) &&
                          file.read(m_tail.size()) == m_tail;
        if (!same) {
            forget();
            file.seek(0);
        }
    }
    const QByteArray more = file.readAll();
    const qsizetype taken = m_record.add(more);
    m_taken += taken;
    m_tail = taken >= TailSize ? more.mid(taken - TailSize, TailSize)
                               : (m_tail + more.left(taken)).right(TailSize);
    return m_record;
}
