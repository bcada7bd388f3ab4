// Measures the file search on a synthetic card tree against GNU find.
//
//   bench_search tree <dir>            builds the card tree in <dir>
//   bench_search measure <dir> [runs]  search, search + list model, find; on
//                                      a file system that can carry hidden and
//                                      system marks (NTFS, FAT, exFAT, FUSE)
//                                      also the search without reading them
//   bench_search memory <dir>          search into the list model and stop,
//                                      for /usr/bin/time -v
//   bench_search imported <dir> [runs] the refresh with "Bereits übernommene
//                                      Dateien nicht wieder anhaken" on, with
//                                      every file of the tree in a record of
//                                      as many lines, against the refresh
//                                      with it off
#include "discovery/FileListModel.h"
#include "discovery/UGetFiles.h"
#include "history/ImportRecord.h"
#include "history/ImportRecordFile.h"
#include "history/ImportedFilesFinder.h"
#include "platform/DirectoryListing.h"
#include "platform/TStrings.h"
#include "transfer/TransferListener.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const QString Extensions = QStringLiteral("JPG, CR2, MOV, MP4");
constexpr int Folders = 1000;
constexpr int FilesPerFolder = 100;

bool makeDir(const std::string& path)
{
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool touch(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

// 1,000 camera folders of 100 pictures and videos each (extensions in mixed
// case), an index file per folder that does not match, dot folders that the
// search does not enter, and the folders Windows leaves on a card, marked
// hidden and system where the file system takes the marks (ntfs-3g).
int buildTree(const std::string& root)
{
    static const char* const kinds[] = {"JPG", "jpg", "CR2", "cr2", "JPG", "MOV", "mp4", "MP4", "Jpg", "JPG"};
    if (!makeDir(root) || !makeDir(root + "/DCIM") || !makeDir(root + "/MISC"))
        return 1;
    int files = 0;
    for (int f = 0; f < Folders; ++f) {
        const std::string folder = root + "/DCIM/" + std::to_string(100 + f) + "CANON";
        if (!makeDir(folder) || !touch(folder + "/INDEX.DAT"))
            return 1;
        for (int i = 0; i < FilesPerFolder; ++i, ++files) {
            char name[64];
            std::snprintf(name, sizeof name, "/IMG_%05d.%s", files, kinds[(files * 7 + f) % 10]);
            if (!touch(folder + name))
                return 1;
        }
    }
    for (const char* hidden : {"/.Trashes", "/.Spotlight-V100", "/DCIM/.thumbnails"}) {
        if (!makeDir(root + hidden))
            return 1;
        for (int i = 0; i < 50; ++i) {
            if (!touch(root + hidden + "/._IMG_" + std::to_string(i) + ".JPG"))
                return 1;
        }
    }
    for (const char* windows : {"/System Volume Information", "/$RECYCLE.BIN"}) {
        const std::string folder = root + windows;
        if (!makeDir(folder))
            return 1;
        for (int i = 0; i < 50; ++i) {
            if (!touch(folder + "/$I" + std::to_string(100000 + i) + ".dat"))
                return 1;
        }
        const unsigned char hiddenSystem[4] = {0, 0, 0, 0x16};
        ::setxattr(folder.c_str(), "system.ntfs_attrib_be", hiddenSystem, sizeof hiddenSystem, 0);
    }
    std::printf(
        "tree: %s (%d matching files in %d folders, plus index files, dot folders and Windows' folders)\n",
        root.c_str(), files, Folders);
    return 0;
}

QStringList search(const QString& root, std::atomic<qsizetype>* found = nullptr)
{
    TStringList list;
    TGetFiles files;
    files.FileList = &list;
    files.SourceDir = root;
    files.SetExtensions(Extensions);
    files.SetProgressCounter(found);
    files.Execute();
    return list.takeItems();
}

// Stands in for a file system without marks, so the search reads none: the
// walk as it was before it skipped marked folders.
int withoutMarks(int, struct statfs* info)
{
    *info = {};
    info->f_type = 0xef53; // ext4
    return 0;
}
int noFatAttributes(int, std::uint32_t*)
{
    errno = ENOTTY;
    return -1;
}
const DirectoryListing::FolderMarks::Calls MarksNotRead{&withoutMarks, &noFatAttributes, &::fgetxattr};

// Whether the search reads folder marks on the file system of root.
bool carriesMarks(const std::string& root)
{
    struct statfs info
    {
    };
    if (::statfs(root.c_str(), &info) != 0)
        return false;
    switch (static_cast<std::uint32_t>(info.f_type)) {
    case 0x4d44:     // FAT
    case 0x2011bab0: // exFAT
    case 0x5346544e: // NTFS
    case 0x65735546: // FUSE
        return true;
    default:
        return false;
    }
}

double milliseconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of all threads of the process, in milliseconds.
double processorMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// GNU find with the same four patterns in one walk, its output thrown away.
void runFind(const std::string& root)
{
    std::vector<std::string> args = {"find",   root,    "(",  "-iname", "*.JPG", "-o",
                                     "-iname", "*.CR2", "-o", "-iname", "*.MOV", "-o",
                                     "-iname", "*.MP4", ")",  "-print"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start find\n");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

int measure(const std::string& root, int runs)
{
    const QString source = QString::fromLocal8Bit(root.c_str());
    qsizetype entries = 0;
    std::vector<double> alone;
    std::vector<double> withList;
    std::vector<double> fill;
    std::vector<double> find;
    std::vector<double> unmarked;
    // One round of each first, so every figure is taken with the tree cached.
    search(source);
    runFind(root);
    std::vector<std::function<void()>> rounds = {
        // The list found is freed after the clock stops: freeing is not searching.
        [&] {
            QStringList found;
            alone.push_back(milliseconds([&] { found = search(source); }));
            entries = found.size();
        },
        // Search, fill, check all, and free it all again, as one refresh after another does.
        [&] {
            withList.push_back(milliseconds([&] {
                FileListModel model;
                model.assign(search(source));
                model.setAllChecked(true);
            }));
        },
        [&] {
            const QStringList found = search(source);
            QStringList unshared(found.begin(), found.end());
            FileListModel model;
            fill.push_back(milliseconds([&] {
                model.assign(std::move(unshared));
                model.setAllChecked(true);
            }));
        },
        [&] { find.push_back(milliseconds([&] { runFind(root); })); },
    };
    const bool marks = carriesMarks(root);
    if (marks) {
        rounds.push_back([&] {
            DirectoryListing::FolderMarks::setCalls(&MarksNotRead);
            QStringList found;
            unmarked.push_back(milliseconds([&] { found = search(source); }));
            DirectoryListing::FolderMarks::setCalls(nullptr);
        });
    }
    // Each kind of round takes each place in the sequence equally often, so
    // none of them always follows find (which leaves the caches cold).
    for (int r = 0; r < runs; ++r) {
        for (size_t k = 0; k < rounds.size(); ++k)
            rounds[(k + size_t(r)) % rounds.size()]();
    }
    const double a = median(alone);
    const double l = median(withList);
    const double f = median(find);
    std::printf("extensions: %s\n", qPrintable(Extensions));
    std::printf("entries found: %lld\n", static_cast<long long>(entries));
    std::printf("search alone, median of %d: %.1f ms\n", runs, a);
    std::printf("search + list model, median of %d: %.1f ms\n", runs, l);
    std::printf("list model fill alone, median of %d: %.1f ms\n", runs, median(fill));
    if (marks)
        std::printf("search without reading folder marks, median of %d: %.1f ms\n", runs, median(unmarked));
    std::printf("GNU find, 4 patterns, median of %d: %.1f ms\n", runs, f);
    std::printf("search + list/find ratio: %.2f\n", l / f);
    std::printf("search/find ratio: %.2f\n", a / f);
    return 0;
}

// The window's refresh: the search with the identities of the files found,
// the list model filled and every entry checked; with the record, the
// entries found in it set apart.
void refresh(const QString& source, ImportRecordFile* record)
{
    TStringList list;
    QHash<QString, FileIdentity> identities;
    std::optional<ImportedFilesFinder> imported;
    TGetFiles search;
    if (record)
        search.Listener = &imported.emplace(*record);
    search.FileList = &list;
    search.Identities = &identities;
    search.SourceDir = source;
    search.SetExtensions(Extensions);
    search.Execute();
    QStringList items = list.takeItems();
    FileListModel model;
    if (imported) {
        std::vector<size_t> order = caseInsensitiveOrder(items);
        std::vector<QString> hints = importHints(imported->finish());
        putInOrder(items, &hints, std::move(order));
        model.assignSorted(std::move(items), std::move(hints));
    } else {
        model.assign(std::move(items));
    }
    model.setAllChecked(true);
    model.uncheckSetApart();
    if (record && model.checkedCount() != 0) {
        std::fprintf(stderr, "%lld of %lld entries not known\n", static_cast<long long>(model.checkedCount()),
                     static_cast<long long>(model.count()));
        std::exit(1);
    }
}

int imported(const std::string& root, int runs)
{
    const QString source = QString::fromLocal8Bit(root.c_str());
    // A record of every file of the tree, as one import of the card leaves it.
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("uebernommen.txt"));
    {
        QFile file(record);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (const QString& path : search(source)) {
            struct stat st;
            if (::stat(path.toLocal8Bit().constData(), &st) != 0)
                return 1;
            TransferredFile line;
            line.name = path.mid(path.lastIndexOf(u'/') + 1);
            line.size = st.st_size;
            line.modified = st.st_mtim.tv_sec;
            line.hashHigh = quint64(st.st_ino) * 0x9E3779B97F4A7C15ull;
            line.hashLow = quint64(st.st_ino);
            file.write(ImportRecord::line(line, QDate(2026, 12, 14)));
        }
    }
    std::vector<double> off;
    std::vector<double> on;
    std::vector<double> first;
    std::vector<double> offProcessor;
    std::vector<double> onProcessor;
    // The window keeps the record it has read, and reads only what was added
    // since; the first refresh after the start reads all of it.
    ImportRecordFile kept(record);
    refresh(source, nullptr);
    refresh(source, &kept);
    for (int r = 0; r < runs; ++r) {
        // Processor time as well: on a machine busy with other work the
        // finder's thread waits for a processor, and the wall clock shows
        // that rather than the work.
        const auto withOff = [&] {
            const double before = processorMilliseconds();
            off.push_back(milliseconds([&] { refresh(source, nullptr); }));
            offProcessor.push_back(processorMilliseconds() - before);
        };
        const auto withOn = [&] {
            const double before = processorMilliseconds();
            on.push_back(milliseconds([&] { refresh(source, &kept); }));
            onProcessor.push_back(processorMilliseconds() - before);
        };
        const auto withFirst = [&] {
            ImportRecordFile fresh(record);
            first.push_back(milliseconds([&] { refresh(source, &fresh); }));
        };
        // Each kind of round takes each place in the sequence equally often.
        const std::function<void()> rounds[] = {withOff, withOn, withFirst};
        for (int k = 0; k < 3; ++k)
            rounds[(k + r) % 3]();
    }
    std::printf("record: %lld lines\n", static_cast<long long>(ImportRecord::load(record).size()));
    std::printf("refresh, option off, median of %d: %.1f ms\n", runs, median(off));
    std::printf("refresh, option on, every file known, median of %d: %.1f ms\n", runs, median(on));
    std::printf("first refresh after the start (whole record read), median of %d: %.1f ms\n", runs,
                median(first));
    std::printf("processor time, all threads, off: %.1f ms, on: %.1f ms\n", median(offProcessor),
                median(onProcessor));
    std::printf("on/off ratio: %.2f\n", median(on) / median(off));
    std::printf("first/off ratio: %.2f\n", median(first) / median(off));
    return 0;
}

int memory(const std::string& root)
{
    FileListModel model;
    model.assign(search(QString::fromLocal8Bit(root.c_str())));
    model.setAllChecked(true);
    std::printf("entries in list model: %lld\n", static_cast<long long>(model.count()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string dir = argc > 2 ? argv[2] : "";
    if (mode == "tree" && !dir.empty())
        return buildTree(dir);
    if (mode == "measure" && !dir.empty())
        return measure(dir, argc > 3 ? std::max(1, std::atoi(argv[3])) : 9);
    if (mode == "memory" && !dir.empty())
        return memory(dir);
    if (mode == "imported" && !dir.empty())
        return imported(dir, argc > 3 ? std::max(1, std::atoi(argv[3])) : 9);
    if (mode == "idle")
        return 0;
    std::fprintf(stderr, "usage: %s tree|measure|memory|imported <dir> [runs]\n", argv[0]);
    return 2;
}
