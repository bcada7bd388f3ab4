#pragma once

#include "platform/AppendOnlyFile.h"
#include "transfer/TransferListener.h"

#include <QByteArray>
#include <QSet>
#include <QString>

// Adds each transferred file to the import record, one whole line appended
// right after the file is done; another Ordavo may append to the record at
// the same time. A file already in the record for the same day (set apart,
// checked again and transferred again) gets no second line. A record that
// cannot be written stops nothing: the transfer goes on and the record
// misses those files.
class ImportRecordWriter final : public TransferListener
{
public:
    explicit ImportRecordWriter(QString path);

    void transferred(const TransferredFile& file) override;

private:
    bool open();

    QString m_path;
    AppendOnlyFile m_file;
    bool m_failed = false;
    bool m_lineOpen = false;  // the record ends in a line cut off
    QSet<QByteArray> m_today; // lines of the day the record was opened, without their ends
};
