#pragma once

#include "platform/FileIdentity.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TransferFolders;
class TransferListener;

// Where a transfer stands; handed to the progress callback after every chunk
// and every file.
struct TransferProgress
{
    QString currentFile; // the source path being worked on
    int filesDone = 0;
    int filesTotal = 0;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0; // a copy's bytes count twice: once written, once read back
    // The files' own bytes read from the card so far, each once however many
    // targets they go to: what the speed is told by.
    qint64 bytesRead = 0;
    // The files' own bytes, each once: what the window's figures show, so that
    // neither a second target nor the reading back doubles them.
    qint64 bytesOfFiles = 0;
    bool checking = false; // currentFile's copy is being read back
};

// Why one file was not transferred (or, for a move, why its original stays).
enum class TransferProblem
{
    SourceMissing,
    SourceUnreadable,
    SourceChanged,
    SourceReplaced,
    NotAFile,
    Folder,
    SameNameTwice,
    SameFile,
    DestinationFolder,
    DestinationIsFolder,
    ExistsDifferent,
    DestinationFull,
    FileTooLarge,
    NoPermission,
    NameNotAllowed,
    WriteFailed,
    CopyDiffers,
    OriginalKept,
    Cancelled,
    SameDestination, // the second target is the first one's folder
    TimeNotSet,      // a note: transferred, but carrying the time of the import
    Other
};

struct TransferFailure
{
    TransferFailure() = default;
    TransferFailure(int index, QString source, TransferProblem problem, int error = 0, int target = 0,
                    QString folder = {})
        : index(index), source(std::move(source)), problem(problem), error(error), target(target),
          folder(std::move(folder))
    {}

    int index = 0; // position in the source list
    QString source;
    TransferProblem problem = TransferProblem::Other;
    int error = 0;  // errno behind the problem, 0 when none
    int target = 0; // with two targets: the one (1 or 2) where the file failed; 0 for the file itself
    QString folder; // its destination, where the files of a transfer go to several folders
};

// A destination folder that could not be made or opened, told once for all
// its files.
struct FolderFailure
{
    QString folder;
    int error = 0; // errno
    bool operator==(const FolderFailure&) const = default;
};

struct TransferResult
{
    QList<TransferFailure> failures; // in list order
    QList<TransferFailure> notes;    // transferred, with something to tell
    int transferred = 0;
    // Of those transferred: the files whose same bytes were in the (first)
    // destination folder already, and the bytes of all.
    int alreadyThere = 0;
    qint64 bytes = 0;
    // The destination folders that received a file, each target's.
    QStringList folders;
    bool cancelled = false;
    // A move onto a drive that saves only when it is ejected: every file was
    // copied and every original kept.
    bool originalsKept = false;
    // The folder that could not be made because the drive refuses its name,
    // and the character it refuses (empty when it is the name as a whole).
    QString refusedFolder;
    QString refusedCharacter;
    // The destination folders that could not be made: nothing was copied to
    // any target for their files, which fail as DestinationFolder, once each.
    QList<FolderFailure> foldersNotMade;
    // A copy onto a drive that saves only when it is ejected: the copies are
    // not on its disk before.
    bool savedOnEject = false;
};

// Copies or moves a list of files flat into one folder, creating the folder
// and its parents. A file lands under its own name; its modification time is
// kept. Nothing is ever lost: a copy is written under a temporary name, made
// durable and only then given its real name, which never replaces a file; a
// move removes an original only after that, and only when it is still the
// file that was copied. A file of the same name already in the folder stays:
// with the same bytes it counts as transferred (the same card imported again),
// with other bytes the incoming file is not transferred. Names the folder
// treats as one (letter case on exFAT, FAT, casefolded folders) are one name.
// The same file listed twice is transferred once. A failure skips the file and
// the transfer goes on with the next one.
class TransferEngine
{
public:
    enum class Mode
    {
        Copy,
        Move
    };
    using ProgressCallback = std::function<void(const TransferProgress&)>;
    // The folders for one file of the list, given its path: one for each
    // target, in the targets' order.
    using FolderChooser = std::function<QStringList(const QString& source)>;

    TransferEngine(Mode mode, QStringList sources, QString destinationDir);

    // Called on the thread that runs the transfer.
    void setProgressCallback(ProgressCallback callback) { m_progress = std::move(callback); }
    // Checked between chunks and files; set from any thread.
    void setCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }
    // On by default: each copy, once durable, is read back from the
    // destination and compared with what was read from the original before
    // it takes its name. A copy that shares the original's blocks (a clone)
    // or a move that is a rename has nothing to check.
    void setVerify(bool verify) { m_verify = verify; }
    // A second folder that receives every file too: the card is read once and
    // each copy is checked against what was read. A move removes an original
    // only once both copies are in place; a file that reaches one target only
    // is reported with the target where it failed, and its original stays.
    // Empty: none.
    void setSecondDestination(QString destinationDir);
    // Instead of the one folder (and the second), each file goes to the
    // folders the chooser names for it, asked once per file on the thread
    // that runs the transfer; several files may share a folder. Everything
    // else is as with one folder.
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    // Which file each source named when it was listed, by position; a source
    // without one is taken as it is found. A path that names another file
    // now (a folder of the card replaced by a link, a file put in its place)
    // is not transferred, and neither file is touched.
    void setListedIdentities(QList<FileIdentity> identities) { m_listed = std::move(identities); }

    // Told of each file that is done (see TransferListener); borrowed, kept
    // by the caller for as long as the engine runs.
    void addListener(TransferListener* listener) { m_listeners.push_back(listener); }

    TransferResult run();

    // Names of unfinished copies in the destination folder start with this.
    static constexpr const char* TemporaryPrefix = ".ordavo-";

private:
    Mode m_mode;
    QStringList m_sources;
    QStringList m_destinations; // the first, and a second where there is one
    ProgressCallback m_progress;
    const std::atomic<bool>* m_cancel = nullptr;
    bool m_verify = true;
    FolderChooser m_chooseFolder;
    std::vector<TransferListener*> m_listeners;
    QList<FileIdentity> m_listed;
    // Shared by the parts of one transfer, one part a folder.
    std::shared_ptr<TransferFolders> m_folders;
};
