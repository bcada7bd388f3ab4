#pragma once

#include "platform/FileIdentity.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TStringList;
class TransferListener;
struct TransferResult;

// One copy or move of a list of files into one folder, handed in a single
// request to the file operation.
class TFileCopy
{
public:
    TFileCopy();
    ~TFileCopy();
    TFileCopy(const TFileCopy&) = delete;
    TFileCopy& operator=(const TFileCopy&) = delete;

    // True: move. False: copy.
    bool DeleteOriginals = false;

    // identity: which file the path named when it was listed, where known.
    void AddFile(const QString& path, FileIdentity identity = {});
    void ClearFiles();
    // Stores the folder with one trailing separator; empty text stays empty.
    void SetTargetDir(const QString& folder);
    // A second folder that receives every file too; empty text: none.
    void SetSecondTargetDir(const QString& folder);
    // A destination that is not blank and at least one file.
    bool CanCopy() const;
    // Every path followed by NUL, then two more NULs.
    QString BuildFileList() const;
    // One file: the destination file path; several: the folder; then NUL.
    QString BuildDestination() const;
    // Each file into the folders this names for it (one for each target),
    // instead of the target folder; asked while the files are transferred.
    // Empty: the target folder.
    void SetFolderChooser(std::function<QStringList(const QString& source)> chooser)
    {
        FFolderFor = std::move(chooser);
    }
    // True when every file went through; false when one failed, the user
    // cancelled, or there was nothing to do.
    bool Execute();
    // Told of each file that is done; kept by the caller until Execute returns.
    void AddListener(TransferListener* listener) { m_listeners.push_back(listener); }
    // Receives the transfer's result, and the file operation shows no
    // message of its own. Empty: the operation's message.
    void SetResultTaker(std::function<void(const TransferResult&, bool cancelRequested)> taker)
    {
        FTakeResult = std::move(taker);
    }

    QString TargetDir() const { return FTargetDir; }

private:
    std::unique_ptr<TStringList> FFiles;
    QList<FileIdentity> FIdentities; // parallel to FFiles
    QString FTargetDir;
    QString FSecondTargetDir;
    std::function<QStringList(const QString& source)> FFolderFor;
    std::vector<TransferListener*> m_listeners;
    std::function<void(const TransferResult&, bool cancelRequested)> FTakeResult;
};
