/*
 * Matches folders of found files against the import record while more folders are still arriving.
 * folderSearched() queues a folder, the worker in run() takes folders once the record is loaded,
 * and finish() takes some too, waits for the rest and puts the dates in order. m_mutex guards the
 * queue and its counters, but is released while a folder is looked at. finish() must come after
 * the last folderSearched().
 */
#include "history/ImportedFilesFinder.h"

#include "history/ImportRecord.h"
#include "history/ImportRecordFile.h"
#include "transfer/FileDescriptor.h"

#include <algorithm>
#include <unordered_map>

namespace fsc = FileSystemCalls;

ImportedFilesFinder::ImportedFilesFinder(ImportRecordFile& record) : m_file(record)
{
    m_thread = std::thread([this] { run(); });
}

ImportedFilesFinder::~ImportedFilesFinder()
{
    {
        const std::lock_guard lock(m_mutex);
        m_searchOver = true;
        // A search that ended early: what is left is of no use to anyone.
        m_next = m_folders.size();
    }
    m_wake.notify_all();
    m_thread.join();
}

void ImportedFilesFinder::folderSearched(const QByteArray& folder, std::vector<SearchMatch> matches)
{
    {
        const std::lock_guard lock(m_mutex);
        m_folders.push_back({folder, std::move(matches), {}});
    }
    m_wake.notify_one();
}

void ImportedFilesFinder::run()
{
    // Read without the lock, so that folders can be queued meanwhile; m_record is set under it, as
    // finish() waits for that.
    const ImportRecord& record = m_file.update();
    std::unique_lock lock(m_mutex);
    m_record = &record;
    m_wake.notify_all();
    for (;;) {
        m_wake.wait(lock, [this] { return m_next < m_folders.size() || m_searchOver; });
        // Looks first and checks for the end after, so folders still queued when finish() is
        // called are not left out.
        if (!lookAtNext(lock) && m_searchOver)
            return;
    }
}

bool ImportedFilesFinder::lookAtNext(std::unique_lock<std::mutex>& lock)
{
    if (m_next >= m_folders.size())
        return false;
    // Moving m_next under the lock gives the folder to one thread alone; the reference holds while
    // others are added to the deque.
    Folder& folder = m_folders[m_next++];
    lock.unlock();
    lookAt(folder);
    lock.lock();
    ++m_done;
    m_wake.notify_all();
    return true;
}

void ImportedFilesFinder::lookAt(Folder& folder) const
{
    folder.dates.resize(folder.matches.size());
    Fd dir;
    bool opened = false;
    QByteArray buffer;
    for (size_t i = 0; i < folder.matches.size(); ++i) {
        const SearchMatch& match = folder.matches[i];
        const std::string& name = match.name;
        // key may point into buffer, so it is used up before the next name is looked for.
        const std::string_view key = m_record->heldName(name, buffer);
        if (key.empty())
            continue;
        if (match.size >= 0) {
            folder.dates[i] = m_record->importedOn(key, match.size, match.modified);
            continue;
        }
        // The folder is opened once, so that each file is found by its name
        // alone rather than by walking its whole path again.
        if (!opened) {
            dir = Fd(fsc::openAt(AT_FDCWD, folder.path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            opened = true;
        }
        folder.dates[i] = dir.valid()
                              ? m_record->lookAt(dir.get(), name.c_str(), key)
                              : m_record->lookAt(AT_FDCWD, (folder.path + name.c_str()).constData(), key);
    }
}

std::vector<QDate> ImportedFilesFinder::finish()
{
    std::unique_lock lock(m_mutex);
    m_searchOver = true;
    m_wake.notify_all();
    m_wake.wait(lock, [this] { return m_record != nullptr; });
    while (lookAtNext(lock)) {
    }
    // Nothing may be left to take while the worker is still busy with its last folder: m_next
    // counts folders taken, m_done those completed.
    m_wake.wait(lock, [this] { return m_done == m_folders.size(); });

    // The search hands on the matches pattern by pattern.
    qsizetype patterns = 0;
    for (const Folder& folder : m_folders) {
        for (const SearchMatch& match : folder.matches)
            patterns = std::max(patterns, match.pattern + 1);
    }
    std::vector<QDate> dates;
    // With patterns 1, 0 in the first folder and 0 in the second, the order is the first folder's
    // second file, the second folder's file, then the first folder's first file.
    for (qsizetype pattern = 0; pattern < patterns; ++pattern) {
        for (const Folder& folder : m_folders) {
            for (size_t i = 0; i < folder.matches.size(); ++i) {
                if (folder.matches[i].pattern == pattern)
                    dates.push_back(folder.dates[i]);
            }
        }
    }
    return dates;
}

std::vector<QString> importHints(const std::vector<QDate>& days)
{
    std::vector<QString> hints(days.size());
    // Most files of a card were imported on a few days: one text each,
    // shared by all of its files.
    std::unordered_map<qint64, QString> texts;
    for (size_t i = 0; i < days.size(); ++i) {
        if (!days[i].isValid())
            continue;
        // A day not seen before gets a null text here, which is then filled in once.
        QString& text = texts[days[i].toJulianDay()];
        if (text.isNull())
            text = QStringLiteral("bereits übernommen am ") + days[i].toString(QStringLiteral("dd.MM.yyyy"));
        hints[i] = text;
    }
    return hints;
}
