#pragma once

#include "platform/FileIdentity.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TransferListener;
struct TransferResult;

// One request to copy or move a list of files flat into one folder: what the
// shell's file operation receives on Windows. The texts keep their exact
// forms; the operation does the work and tells the caller only whether every
// file went through.
struct FileOperationRequest
{
    enum class Operation
    {
        Copy,
        Move
    };

    Operation operation = Operation::Copy;
    QStringList sources;            // in list order
    QList<FileIdentity> identities; // which file each source named when listed; empty or unknown: none
    QString sourceListText;         // each path followed by NUL, then two more NULs
    QString destinationText; // one file: the full destination path; several: the folder with "/"; then NUL
    QString destinationDir;  // the destination folder, with its trailing separator
    QString secondDestinationDir; // a second folder that receives every file too; empty: none
    QString progressTitle;
    // Where set, each file goes to the folders this names for it (one for
    // each target, with its trailing separator) instead of destinationDir.
    std::function<QStringList(const QString& source)> folderFor;
    // Told of each file that is done; borrowed for the run.
    std::vector<TransferListener*> listeners;
    // Where set, receives the transfer's result at its end, and the
    // operation shows no message of its own: the caller tells the user.
    // cancelRequested: the user asked to cancel, perhaps too late to stop anything.
    std::function<void(const TransferResult& result, bool cancelRequested)> takeResult;
};

class FileOperation
{
public:
    virtual ~FileOperation() = default;
    // True when every file was transferred: none failed, none cancelled.
    virtual bool run(const FileOperationRequest& request) = 0;

    // The operation installed by the window (one with progress and error
    // windows) or by a test; nullptr when none is, and the transfer's own
    // operation without any display is used.
    static FileOperation* current();
    // nullptr restores the default. The caller keeps ownership.
    static void setCurrent(FileOperation* operation);
};
