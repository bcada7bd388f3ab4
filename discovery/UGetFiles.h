#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

class TStrings;

// Collects every entry under SourceDir whose name matches one of the
// comma-separated extensions into a list the caller owns.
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

    // Replaces the extensions by the pieces of the text split at ",", trimmed.
    void SetExtensions(const QString& text);
    // Adds every entry of dir and its subfolders that matches ext.
    void SearchFolder(const QString& dir, const QString& ext);
    // Empties FileList and searches SourceDir for each extension; does nothing
    // without an extension, a list or a source.
    void Execute();

    const QStringList& Extensions() const { return FExtensions; }

    // Optional: counts the entries found so far, for a progress display that
    // reads it from another thread.
    void SetProgressCounter(std::atomic<qsizetype>* found) { m_found = found; }

private:
    QString FExtensionText;
    QStringList FExtensions;
    std::atomic<qsizetype>* m_found = nullptr;
};
