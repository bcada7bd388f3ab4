#pragma once

#include "transfer/TransferListener.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>

// Keeps "Ordavo.xxh128" in each destination folder that receives files: one
// line a file in the format of xxh128sum (the XXH128 in hex, two blanks, the
// name), so that "xxh128sum -c Ordavo.xxh128" in the folder checks every
// file. Lines already in the list stay; a later import adds its files.
//
// The list is written like a copy: under a temporary name, made durable,
// then given its name, and the folder synced; so whatever happens, the list
// in the folder lists only files that are there under their names and
// verified. It is written when the transfer ends and, on long transfers,
// every few seconds, always under the folder's lock. A list that is there
// but cannot be read whole is left as it is, and so is one another program
// keeps locked: such a list is told as not written, and its lines stay for
// the next try.
class ChecksumList final : public TransferListener
{
public:
    static constexpr const char* FileName = "Ordavo.xxh128";

    ChecksumList();
    // How long the end of a transfer waits for another import writing the
    // same list.
    explicit ChecksumList(std::chrono::milliseconds lockWait);

    // The line for a file, with its line end.
    static QByteArray line(const TransferredFile& file);

    void placed(const TransferredFile& file) override;
    void finished() override;
    // "Prüfsummenliste „…“ konnte nicht geschrieben werden: …", a list each.
    QStringList problems() const override;

private:
    struct Folder
    {
        QByteArray added; // lines not yet written
        QString problem;  // why the last try did not write them
    };
    void writeAll(std::chrono::milliseconds lockWait);
    // Empty when the lines are in the list, otherwise why not.
    QString write(const QString& folder, const QByteArray& added, std::chrono::milliseconds lockWait);

    const std::chrono::milliseconds m_lockWait;
    QHash<QString, Folder> m_folders;
    QElapsedTimer m_sinceWrite;
};
