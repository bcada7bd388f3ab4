// Copies or moves every file of a folder flat into another folder with the
// transfer engine, as START does; the timing is done from outside.
#include "platform/FileNames.h"
#include "transfer/TransferEngine.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <vector>

int main(int argc, char* argv[])
{
    // Loads the program and its libraries and does nothing else, so that a
    // timed run after dropping the caches measures the transfer, not the
    // reading of QtCore from the disk.
    if (argc == 2 && std::strcmp(argv[1], "--noop") == 0) {
        QStringList warm{FileNames::decode(QByteArray(argv[0]))};
        warm.sort();
        return warm.isEmpty() ? 1 : 0;
    }
    // --no-verify: copies are not read back, to measure what the check costs.
    // --second: a second destination folder that receives every file too.
    bool verify = true;
    bool usage = argc < 4 || (std::strcmp(argv[1], "copy") != 0 && std::strcmp(argv[1], "move") != 0);
    QString second;
    for (int i = 4; i < argc && !usage; ++i) {
        if (std::strcmp(argv[i], "--no-verify") == 0)
            verify = false;
        else if (std::strcmp(argv[i], "--second") == 0 && i + 1 < argc)
            second = FileNames::decode(QByteArray(argv[++i])) + u'/';
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr,
                     "usage: %s copy|move <source folder> <destination folder> [--no-verify] "
                     "[--second <folder>] | --noop\n",
                     argv[0]);
        return 2;
    }
    const QByteArray folder(argv[2]);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir) {
        std::perror(argv[2]);
        return 1;
    }
    // The window hands over its list in order; sorting the raw names here
    // keeps the sorting out of what is measured as far as it can be.
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    QStringList sources;
    sources.reserve(qsizetype(names.size()));
    for (const QByteArray& name : names)
        sources.append(FileNames::decode(folder + '/' + name));
    const auto mode =
        std::strcmp(argv[1], "move") == 0 ? TransferEngine::Mode::Move : TransferEngine::Mode::Copy;
    TransferEngine engine(mode, sources, FileNames::decode(QByteArray(argv[3])) + u'/');
    engine.setVerify(verify);
    engine.setSecondDestination(second);
    const TransferResult result = engine.run();
    for (const TransferFailure& failure : result.failures)
        std::fprintf(stderr, "%s: problem %d, errno %d\n", qPrintable(failure.source), int(failure.problem),
                     failure.error);
    return result.failures.isEmpty() ? 0 : 1;
}
