#pragma once

#include "transfer/TransferListener.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

// Keeps "Ordavo.xxh128" in each destination folder that receives files: one
// line a file in the format of xxh128sum (the XXH128 in hex, two blanks, the
// name), so that "xxh128sum -c Ordavo.xxh128" in the folder checks every
// file. Lines already in the list stay; a later import adds its files.
//
// The list is written like a copy: under a temporary name, flushed to the
// disk, then given its name; so whatever happens, the list in the folder
// lists only files that are there under their names and verified. It is
// written when the transfer ends and, on long transfers, every few seconds.
class ChecksumList final : public TransferListener
{
public:
    static constexpr const char* FileName = "Ordavo.xxh128";

    // The line for a file, with its line end.
    static QByteArray line(const TransferredFile& file);

    void placed(const TransferredFile& file) override;
    void finished() override;

private:
    struct Folder
    {
        QByteArray added; // lines not yet written
    };
    void writeAll();
    bool write(const QString& folder, Folder& list);

    QHash<QString, Folder> m_folders;
    QElapsedTimer m_sinceWrite;
};
