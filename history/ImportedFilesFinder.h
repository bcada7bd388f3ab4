#pragma once

#include "discovery/SearchListener.h"

#include <QDate>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class ImportRecord;
class ImportRecordFile;

// Finds out, while the search walks the card, which of the files it finds
// were imported before. On a thread of its own it brings the record up to
// date, then looks at each folder's files whose names the record holds as
// soon as the search has listed the folder, so that looking at 100,000 files
// mostly overlaps the walk instead of following it.
class ImportedFilesFinder final : public SearchListener
{
public:
    // record is borrowed, and read on the finder's thread until finish().
    explicit ImportedFilesFinder(ImportRecordFile& record);
    ~ImportedFilesFinder() override;
    ImportedFilesFinder(const ImportedFilesFinder&) = delete;
    ImportedFilesFinder& operator=(const ImportedFilesFinder&) = delete;

    void folderSearched(const QByteArray& folder, std::vector<SearchMatch> matches) override;

    // Once the search is over: for each entry of its list (the matches of
    // the first pattern, then of the second, and so on, as the search hands
    // them on) the day its file was imported, or a null date. The calling
    // thread helps with the folders not yet looked at.
    std::vector<QDate> finish();

private:
    struct Folder
    {
        QByteArray path;
        std::vector<SearchMatch> matches;
        std::vector<QDate> dates;
    };

    void run();
    // Looks at the next folder waiting, if any; false when none is left.
    bool lookAtNext(std::unique_lock<std::mutex>& lock);
    void lookAt(Folder& folder) const;

    ImportRecordFile& m_file;
    const ImportRecord* m_record = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Folder> m_folders; // elements stay in place as more are added
    size_t m_next = 0;            // the first folder nobody has taken
    size_t m_done = 0;
    bool m_searchOver = false;
    std::thread m_thread;
};

// The hint beside each file imported before, "bereits übernommen am
// 14.12.2026"; a null text for the others.
std::vector<QString> importHints(const std::vector<QDate>& days);
