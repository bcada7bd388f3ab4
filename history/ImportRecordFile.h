#pragma once

#include "history/ImportRecord.h"

#include <QByteArray>
#include <QString>

// The record of imported files as read so far, kept from one refresh to the
// next: reading it again takes in only the lines added since. A record that
// was cut short or replaced meanwhile is read whole again.
class ImportRecordFile
{
public:
    explicit ImportRecordFile(QString path);

    // The record as the file now holds it; empty when it cannot be read.
    const ImportRecord& update();

private:
    void forget();

    QString m_path;
    ImportRecord m_record;
    qint64 m_taken = 0; // bytes of whole lines taken in
    QByteArray m_tail;  // the last of them, to know the same file again
};
