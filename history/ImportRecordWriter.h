#pragma once

#include "transfer/TransferListener.h"

#include <QFile>
#include <QString>

// Adds each transferred file to the import record, one whole line appended
// and flushed right after the file is done. A record that cannot be written
// stops nothing: the transfer goes on and the record misses those files.
class ImportRecordWriter final : public TransferListener
{
public:
    explicit ImportRecordWriter(QString path);

    void transferred(const TransferredFile& file) override;

private:
    bool open();

    QString m_path;
    QFile m_file;
    bool m_failed = false;
    bool m_lineOpen = false; // the record ends in a line cut off
};
