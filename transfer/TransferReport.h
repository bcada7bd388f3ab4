#pragma once

#include "transfer/TransferEngine.h"

#include <QList>
#include <QString>
#include <QStringList>

// The German texts around a transfer: why a file was not transferred, the one
// message at the end, and the figures of the progress window.
namespace TransferReport {

// What an errno means, e.g. "kein Platz mehr"; empty for 0.
QString errorText(int error);

// The reason for one file, e.g. "Ziel ist voll".
QString problemText(TransferProblem problem, int error = 0);

struct Message
{
    QString text;    // a headline and the first files
    QString details; // every file, one a line
};

// The lines for the files that were not transferred; empty text when there are none.
Message failureMessage(const QList<TransferFailure>& failures, bool move);

// The one message at the end of a transfer: how a cancel ended it, what was
// not transferred and why, originals kept, notes on files that were.
// Folders (listed by the extension "*") only beside a file that failed, or
// when nothing but folders was listed. Empty text when there is nothing to
// tell. cancelRequested: the user asked to cancel, perhaps too late to stop
// anything.
Message closingMessage(const TransferResult& result, bool move, bool cancelRequested = false);

// Adds what went wrong beside the files (a checksum list not written), a
// paragraph each, to the end of a message.
void addParagraphs(Message& message, const QStringList& paragraphs);

// "512 Bytes", "1,5 MB", "2,0 GB"
QString formatBytes(qint64 bytes);
// "0:05", "12:30", "1:02:05"
QString formatDuration(qint64 seconds);

} // namespace TransferReport
