#pragma once

#include "transfer/TransferEngine.h"
#include "transfer/TransferReport.h"

#include <QString>
#include <QStringList>

// The message after a transfer when the user asked for a summary: how many
// files went, how large and how long, which were there already, the folders
// written, and then what the transfer's own message would have said of the
// files that did not go.
class TransferSummary
{
public:
    TransferSummary(TransferResult result, bool move) : m_result(std::move(result)), m_move(move) {}

    void setDuration(qint64 seconds) { m_seconds = seconds; }
    // The second target's folder: the folders under it are named apart.
    void setSecondTarget(const QString& folder) { m_secondTarget = folder; }
    // A checksum list was asked for in every folder written.
    void setChecksumList(bool on) { m_checksumList = on; }
    // What went wrong beside the files, a sentence each.
    void addProblems(const QStringList& problems) { m_problems += problems; }
    // The user asked to cancel, perhaps too late to stop anything.
    void setCancelRequested(bool requested) { m_cancelRequested = requested; }

    TransferReport::Message message() const;

private:
    TransferResult m_result;
    bool m_move = false;
    qint64 m_seconds = 0;
    QString m_secondTarget;
    bool m_checksumList = false;
    QStringList m_problems;
    bool m_cancelRequested = false;
};
