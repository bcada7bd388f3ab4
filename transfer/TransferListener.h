#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// A file that is safely in a destination folder under its final name, with
// the XXH3-128 of its bytes.
struct TransferredFile
{
    int index = 0;       // position in the source list
    QString source;      // the path as listed
    QString folder;      // the destination folder, as given to the engine
    QString name;        // the file's name, there and on the card
    qint64 size = 0;     // bytes
    qint64 modified = 0; // the original's modification time, seconds since 1970 UTC
    quint64 hashHigh = 0;
    quint64 hashLow = 0;

    // The hash as xxhsum prints it: 32 lower-case hex digits, high half first.
    QString hashHex() const
    {
        return QStringLiteral("%1%2").arg(hashHigh, 16, 16, QChar(u'0')).arg(hashLow, 16, 16, QChar(u'0'));
    }
};

// Hears what the transfer engine has done with each file, on the thread that
// runs the transfer, right after it is done. What comes after a file is safe
// (remembering it, listing its hash) listens here instead of living in the
// copy loop. Only verified files are told: a copy read back and found equal,
// a file of the same bytes already there, a move by a rename; never a failed
// or cancelled one, nor any while the engine does not verify.
class TransferListener
{
public:
    virtual ~TransferListener() = default;

    // The file is in file.folder under its name, and the folder is synced.
    // Once per destination folder.
    virtual void placed(const TransferredFile& file) { Q_UNUSED(file); }
    // The file is transferred: in every destination folder and, for a move,
    // its original removed. file.folder is the first destination.
    virtual void transferred(const TransferredFile& file) { Q_UNUSED(file); }
    // The transfer has ended, also when it was cancelled or failed. Must not throw.
    virtual void finished() {}
    // What the listener could not do, a German sentence each, for the
    // message at the end of the transfer; asked after finished().
    virtual QStringList problems() const { return {}; }
};
