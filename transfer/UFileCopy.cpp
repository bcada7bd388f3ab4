/*
 * Collects source files and target folders and hands them over as one file operation request.
 * Files and the target folder have to be set before Execute, which refuses to start without them.
 * Paths and identities are kept in two parallel lists that grow and are emptied together.
 */
#include "transfer/UFileCopy.h"

#include "platform/FileOperation.h"
#include "platform/SysUtils.h"
#include "platform/TStrings.h"
#include "transfer/PlainFileOperation.h"

TFileCopy::TFileCopy() : FFiles(std::make_unique<TStringList>()) {}
TFileCopy::~TFileCopy() = default;

void TFileCopy::AddFile(const QString& path, FileIdentity identity)
{
    if (!FFiles)
        FFiles = std::make_unique<TStringList>();
    FFiles->Add(path);
    // The identity has the same position as its path; adding to one list alone would pair later
    // files with the wrong identity.
    FIdentities.append(identity);
}

void TFileCopy::ClearFiles()
{
    if (FFiles)
        FFiles->Clear();
    FIdentities.clear();
}

void TFileCopy::SetTargetDir(const QString& folder)
{
    // BuildDestination appends a file name directly, so the folder must end with a separator.
    FTargetDir = SysUtils::includeTrailingPathDelimiter(folder);
}

void TFileCopy::SetSecondTargetDir(const QString& folder)
{
    FSecondTargetDir = SysUtils::includeTrailingPathDelimiter(folder);
}

bool TFileCopy::CanCopy() const
{
    // The second target is optional and not asked for here.
    return !SysUtils::isBlank(FTargetDir) && FFiles && FFiles->Count() > 0;
}

QString TFileCopy::BuildFileList() const
{
    QString text;
    if (FFiles) {
        // Each path ends with a null character and two more close the list, so an empty entry
        // marks its end.
        for (const QString& path : FFiles->items()) {
            text += path;
            text += QChar(u'\0');
        }
    }
    text += QChar(u'\0');
    text += QChar(u'\0');
    return text;
}

QString TFileCopy::BuildDestination() const
{
    QString text = FTargetDir;
    // A single file gets its full destination path: "/z/" and "/a/IMG.JPG" give "/z/IMG.JPG". With
    // several files the folder stands alone.
    if (FFiles && FFiles->Count() == 1)
        text += SysUtils::extractFileName(FFiles->Get(0));
    text += QChar(u'\0');
    return text;
}

bool TFileCopy::Execute()
{
    if (!CanCopy())
        return false;
    FileOperationRequest request;
    request.operation =
        DeleteOriginals ? FileOperationRequest::Operation::Move : FileOperationRequest::Operation::Copy;
    request.sources = FFiles->items();
    request.identities = FIdentities;
    request.sourceListText = BuildFileList();
    request.destinationText = BuildDestination();
    request.destinationDir = FTargetDir;
    request.secondDestinationDir = FSecondTargetDir;
    request.progressTitle = QStringLiteral("Ordavo - Fortschritt");
    request.folderFor = FFolderFor;
    request.listeners = m_listeners;
    request.takeResult = FTakeResult;
    // An installed operation takes precedence; otherwise a plain one is made for this run only.
    if (FileOperation* installed = FileOperation::current())
        return installed->run(request);
    PlainFileOperation plain;
    return plain.run(request);
}
