/*
 * Groups the sources by the target folders chosen for them, runs one engine for each group in
 * turn, and joins results and progress as if it were one transfer. Choosing is finished before the
 * first engine runs, so a cancel during it leaves nothing copied. Engines number files within
 * their own group; the group's indexes turn those numbers back into places in the whole list, by
 * which the joined lines are sorted at the end.
 */
#include "transfer/FolderSplit.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <vector>

namespace FolderSplit {

namespace {

// The files that share one list of targets. Entry k of indexes and of sources is the same file, so
// both must grow together.
struct Group
{
    QStringList folders; // one for each target
    QList<int> indexes;  // in the whole list
    QStringList sources;
    qint64 bytes = 0;
};

// A part's lines name the files by their place in the whole list, and the
// folder each went to.
void addLines(QList<TransferFailure>& to, const QList<TransferFailure>& lines, const Group& group)
{
    for (TransferFailure line : lines) {
        // With indexes {0, 3, 4}, a part's line for file 1 becomes one for file 3.
        line.index = group.indexes[line.index];
        // Targets count from 1: target 2 takes folders[1], and 0 falls to the first folder.
        if (line.folder.isEmpty())
            line.folder = group.folders.value(std::max(line.target, 1) - 1);
        to.append(line);
    }
}

// Everything a part tells goes into the whole.
void merge(TransferResult& whole, const TransferResult& part, const Group& group)
{
    whole.transferred += part.transferred;
    whole.alreadyThere += part.alreadyThere;
    whole.bytes += part.bytes;
    // Groups may share a folder, as {A, B} and {A, C} do; it is named once.
    for (const QString& folder : part.folders) {
        if (!whole.folders.contains(folder))
            whole.folders.append(folder);
    }
    whole.cancelled = whole.cancelled || part.cancelled;
    addLines(whole.failures, part.failures, group);
    addLines(whole.notes, part.notes, group);
    whole.originalsKept = whole.originalsKept || part.originalsKept;
    whole.savedOnEject = whole.savedOnEject || part.savedOnEject;
    // Folder and character belong together, so both come from the first part that has a refusal.
    if (whole.refusedFolder.isEmpty()) {
        whole.refusedFolder = part.refusedFolder;
        whole.refusedCharacter = part.refusedCharacter;
    }
    for (const FolderFailure& folder : part.foldersNotMade) {
        if (!whole.foldersNotMade.contains(folder))
            whole.foldersNotMade.append(folder);
    }
}

} // namespace

TransferResult run(const QStringList& sources, const TransferEngine::FolderChooser& chooseFolder,
                   const TransferEngine::ProgressCallback& progress, const std::atomic<bool>* cancel,
                   bool verify, const EngineFor& engineFor)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    TransferResult result;
    const auto cancelFrom = [&](const Group& group) {
        result.cancelled = true;
        for (const int index : group.indexes)
            result.failures.append({index, sources[index], TransferProblem::Cancelled, 0});
    };

    // Every file's folder first: the choice may read the file (its capture
    // date), which is quick next to copying it, and shows as progress.
    TransferProgress whole;
    whole.filesTotal = int(sources.size());
    std::vector<Group> groups;
    // Maps a folder list to its place in groups, which stays right while the vector grows. Order
    // counts: {A, B} and {B, A} are two groups.
    QHash<QStringList, std::size_t> byFolders;
    for (int i = 0; i < sources.size(); ++i) {
        if (cancelled()) {
            result.cancelled = true;
            // Files from i on have no group yet and are listed here; the earlier ones follow
            // through their groups. Of five files cancelled at i = 3, files 3 and 4 come first and
            // 0 to 2 after them, hence the sort below.
            for (int j = i; j < sources.size(); ++j)
                result.failures.append({j, sources[j], TransferProblem::Cancelled, 0});
            break;
        }
        whole.currentFile = sources[i];
        if (progress)
            progress(whole);
        const QStringList folders = chooseFolder(sources[i]);
        auto it = byFolders.constFind(folders);
        if (it == byFolders.constEnd()) {
            it = byFolders.insert(folders, groups.size());
            groups.push_back(Group{folders, {}, {}, 0});
        }
        Group& group = groups[it.value()];
        group.indexes.append(i);
        group.sources.append(sources[i]);
        group.bytes += QFileInfo(sources[i]).size();
    }
    if (result.cancelled) {
        for (const Group& group : groups)
            cancelFrom(group);
        std::stable_sort(
            result.failures.begin(), result.failures.end(),
            [](const TransferFailure& a, const TransferFailure& b) { return a.index < b.index; });
        return result;
    }

    // The folders still to come count with their sizes until their own
    // engine tells their exact share (a move by renaming reads nothing back).
    const int shares = verify ? 2 : 1;
    int filesAfter = int(sources.size());
    qint64 bytesAfter = 0;
    qint64 ownAfter = 0;
    for (const Group& group : groups) {
        bytesAfter += group.bytes * shares;
        ownAfter += group.bytes;
    }
    int filesBefore = 0;
    qint64 bytesBefore = 0;
    qint64 ownBefore = 0;
    qint64 readBefore = 0;

    for (const Group& group : groups) {
        // Taken off before the cancel check, so that the After counts cover only the groups behind
        // this one.
        filesAfter -= int(group.sources.size());
        bytesAfter -= group.bytes * shares;
        ownAfter -= group.bytes;
        // The loop goes on after a cancel, so that every file of the remaining groups still gets
        // its line.
        if (result.cancelled || cancelled()) {
            cancelFrom(group);
            continue;
        }
        TransferEngine engine = engineFor(group.sources, group.folders);
        // Holds the estimate until the engine reports; without a report the sums below still move
        // on by this group's share.
        TransferProgress last;
        last.filesTotal = int(group.sources.size());
        last.bytesTotal = group.bytes * shares;
        last.bytesOfFiles = group.bytes;
        if (progress) {
            engine.setProgressCallback([&](const TransferProgress& part) {
                last = part;
                TransferProgress shown = part;
                shown.filesDone += filesBefore;
                shown.filesTotal = filesBefore + part.filesTotal + filesAfter;
                shown.bytesDone += bytesBefore;
                // With verify and groups of 100 and 50 bytes, the total starts as 0 + 200 + 100 =
                // 300. If the first engine then tells a share of 100, it drops to 200.
                shown.bytesTotal = bytesBefore + part.bytesTotal + bytesAfter;
                shown.bytesRead += readBefore;
                shown.bytesOfFiles = ownBefore + part.bytesOfFiles + ownAfter;
                progress(shown);
            });
        }
        const TransferResult part = engine.run();
        // Totals are added, not what was done, so the next group starts behind this one's full
        // share even if files failed.
        filesBefore += last.filesTotal;
        bytesBefore += last.bytesTotal;
        ownBefore += last.bytesOfFiles;
        readBefore += last.bytesRead;
        merge(result, part, group);
    }
    // A file can have several lines, such as one for each target; the stable sort keeps them in
    // the order they were told.
    const auto byIndex = [](const TransferFailure& a, const TransferFailure& b) { return a.index < b.index; };
    std::stable_sort(result.failures.begin(), result.failures.end(), byIndex);
    std::stable_sort(result.notes.begin(), result.notes.end(), byIndex);
    return result;
}

} // namespace FolderSplit
