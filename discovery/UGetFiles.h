#pragma once

#include "platform/FileIdentity.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>

class SearchListener;
class TStrings;

// Collects every entry under SourceDir whose name matches one of the
// comma-separated extensions into a list the caller owns.
//
// The walk is depth-first in pre-order: a folder's own matches, then its
// subfolders in listing order. Folders whose names begin with "." and folders
// marked hidden or system (where the card's file system keeps such marks and
// its driver shows them: FAT, exFAT, NTFS) are not entered, though listed when
// they match, like files with these marks. Links to folders are entered,
// unless the folder is already on the current path (a link cycle). A folder that cannot be read contributes
// nothing and the walk goes on. Errors of the list itself (out of memory) are not swallowed: they leave
// Execute, so an incomplete list never looks complete.
class TGetFiles
{
public:
    TGetFiles();
    ~TGetFiles();
    TGetFiles(const TGetFiles&) = delete;
    TGetFiles& operator=(const TGetFiles&) = delete;

    // Root folder of the search; set by the caller before Execute.
    QString SourceDir;
    // Receives the paths found; borrowed, never owned.
    TStrings* FileList = nullptr;
    // Optional, borrowed: receives which file each path found named at the
    // time, so that a transfer can tell a file put in its place since.
    QHash<QString, FileIdentity>* Identities = nullptr;

    // Optional, borrowed: hears each folder's matches as soon as the folder
    // is searched.
    SearchListener* Listener = nullptr;
    // Replaces the extensions by the pieces of the text split at ",", trimmed.
    void SetExtensions(const QString& text);
    // Adds every entry of dir and its subfolders that matches ext.
    void SearchFolder(const QString& dir, const QString& ext);
    // Empties FileList and searches SourceDir for each extension; does nothing
    // without an extension, a list or a source. One walk of the tree serves
    // all extensions; FileList receives all matches of the first extension,
    // then of the second, and so on, just as one walk per extension would.
    void Execute();

    const QStringList& Extensions() const { return FExtensions; }

    // Optional: counts the entries found so far, for a progress display that
    // reads it from another thread.
    void SetProgressCounter(std::atomic<qsizetype>* found) { m_found = found; }
    // Optional: set from any thread to end the search before its next folder
    // (a quit while a card hangs). A search that ends so leaves FileList
    // empty: an incomplete list never looks complete.
    void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }

private:
    QString FExtensionText;
    QStringList FExtensions;
    std::atomic<qsizetype>* m_found = nullptr;
    const std::atomic<bool>* m_cancel = nullptr;
};
