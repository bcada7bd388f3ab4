#pragma once

#include "transfer/CopyChecker.h"
#include "transfer/FileDescriptor.h"
#include "transfer/FileSystemCalls.h"
#include "transfer/TransferEngine.h"

#include <QByteArray>
#include <QSet>
#include <deque>
#include <memory>
#include <vector>

class TransferFolders;

// One folder that receives the files of a transfer: it makes the folder, looks
// up names as the folder compares them, writes each copy under a temporary
// name it holds a lock on, makes copies durable a group at a time, has them
// read back, and gives each its name without ever replacing a file. What
// becomes of a file it tells the transfer that feeds it.
class Destination
{
public:
    // The transfer that feeds the destination.
    class Host
    {
    public:
        virtual bool cancelled() const = 0;
        // Bytes read to compare a file with one already there.
        virtual void advance(qint64 bytes) = 0;
        virtual void report() = 0;
        // Whether the copy of the file at index is being read back.
        virtual void checking(int index, bool on) = 0;
        virtual void failed(const Destination& from, int index, TransferProblem problem, int error) = 0;
        // The file at index is in the folder under its name, the folder
        // synced (folderError: why not). copied: the source as it was copied;
        // hash: of the bytes read back, nullptr where the copy was not read back.
        virtual void placed(const Destination& from, int index, const FileSystemCalls::Stat& copied,
                            int folderError, const CopyChecker::Digest* hash) = 0;
        // The file at index is in the folder, with something to tell.
        virtual void noted(const Destination& from, int index, TransferProblem note) = 0;

    protected:
        ~Host() = default;
    };

    // A complete copy under its temporary name, not yet durable.
    struct Pending
    {
        int index;
        QByteArray name; // the one it is to take
        QByteArray temporary;
        Fd fd;
        FileSystemCalls::Stat sourceStat;
        qint64 bytes;
        bool check;               // to be read back before it takes its name
        CopyChecker::Digest hash; // of the bytes read from the original
        CopyChecker::Ticket ticket = {};
        int syncError = 0; // met while its write-back was waited for
    };

    enum class Compared
    {
        Same,
        Different,
        SourceFailed,
        DestinationFailed,
        Cancelled
    };

    // folders: of the whole transfer, which this destination adds its own to.
    Destination(QByteArray path, Host& host, TransferFolders& folders);
    ~Destination();
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;

    // Makes the folder and its parents and opens it; 0 or an errno. Copies
    // an interrupted transfer left behind are removed.
    int open();
    int folder() const { return m_dir.get(); }
    FileSystemCalls::Device device() const { return m_device; }
    // Both are open on one folder, whatever their paths.
    bool sameFolder(const Destination& other) const
    {
        return m_device == other.m_device && m_inode == other.m_inode;
    }
    // The drive writes nothing to its disk before it is unmounted, whatever
    // a sync says: a copy there is no reason to remove an original.
    bool savesOnlyWhenUnmounted() const { return m_savesOnlyWhenUnmounted; }
    // The folder name the drive refused when open() failed with EINVAL.
    const QByteArray& refusedName() const { return m_refusedName; }
    // Makes the names in the folder durable, and the entries of every folder
    // of the transfer in its parent; 0 or an errno. Files that were there
    // before, or that came by a rename, may have come without such a sync.
    int syncEntries();

    // The name as the folder compares it: its bytes, or where the folder
    // ignores letter case, its case-folded text.
    QByteArray nameKey(const QByteArray& name) const;
    bool reserved(const QByteArray& key) const { return m_reserved.contains(key); }
    // The name is given out in this transfer.
    void reserve(const QByteArray& key) { m_reserved.insert(key); }

    Fd createTemporary(QByteArray& name, int& error);
    void removeTemporary(Fd& fd, const QByteArray& name);
    // Compares two open files byte for byte; counted as progress if asked.
    Compared compareContents(int source, int existing, FileSystemCalls::Offset size, int& error,
                             bool counted = true);

    // A complete copy; it is named once its group is durable and checked.
    void add(Pending pending);
    // Commits the waiting copies once a group has gathered.
    void maybeCommit();
    // Finishing: every copy that waits is checked and named.
    void commitAll();

    // A commit in three steps, so that two destinations can make their
    // groups durable at the same time, each on its own disk: the waiting
    // copies are taken, made durable (system calls only, fit for another
    // thread), then handed to the checker; then the groups before are named
    // (all of them when finishing).
    bool groupReady() const;
    void takeGroup();
    void syncGroup();
    void finishGroup(bool all);
    // Bytes read back so far, for the progress.
    qint64 bytesReadBack() const { return m_checker ? m_checker->bytesRead() : 0; }

private:
    enum class Placed
    {
        Done,
        SameThere,
        OtherThere,
        Failed
    };

    void removeStaleTemporaries();
    bool foldsCase();
    void name(std::vector<Pending>& group);
    Placed place(const Pending& pending, int& error);
    void failToName(int index, const QByteArray& name, int error);
    void keepTime(const Pending& pending);

    const QByteArray m_path;
    Host& m_host;
    TransferFolders& m_folders;
    Fd m_dir;
    FileSystemCalls::Device m_device = 0;
    FileSystemCalls::Inode m_inode = 0;
    bool m_foldsCase = false;
    bool m_syncfsCovers = false;
    bool m_savesOnlyWhenUnmounted = false;
    QByteArray m_refusedName;
    QSet<QByteArray> m_reserved; // names given out in this transfer, as the folder compares them
    std::deque<Pending> m_pending;
    std::vector<Pending> m_taken;               // being made durable
    std::vector<int> m_syncErrors;              // per taken copy: why it is not durable
    std::deque<std::vector<Pending>> m_durable; // durable, waiting to be checked and named
    qint64 m_pendingBytes = 0;
    std::size_t m_written = 0;   // of m_pending, the first ones are on the device
    qint64 m_unwrittenBytes = 0; // of m_pending, the rest
    std::unique_ptr<char[]> m_buffer;
    std::unique_ptr<char[]> m_otherBuffer;
    std::unique_ptr<CopyChecker> m_checker; // goes before m_dir, which it reads through
};
