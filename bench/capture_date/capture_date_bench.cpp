// Copies every file of a folder with the transfer engine, into one folder or
// into folders named from each file's capture date; or only reads the dates.
// The timing is done from outside.
#include "metadata/MediaCaptureDate.h"
#include "platform/FileNames.h"
#include "platform/FormatSettings.h"
#include "transfer/CaptureDateFolders.h"
#include "transfer/TransferEngine.h"

#include <QDir>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char* argv[])
{
    // A run with next to no work, to compare the others with: process start and one date lookup on
    // the program's own path. Exit code 0 means no date was found there.
    if (argc == 2 && std::strcmp(argv[1], "--noop") == 0)
        return MediaCaptureDate().captureDate(QString::fromLocal8Bit(argv[0])) ? 1 : 0;
    const bool dates = argc == 3 && std::strcmp(argv[1], "dates") == 0;
    const bool copy = argc == 4 && std::strcmp(argv[1], "copy") == 0;
    const bool dated = argc == 4 && std::strcmp(argv[1], "copy-dated") == 0;
    if (!dates && !copy && !dated) {
        std::fprintf(stderr, "usage: %s dates <folder> | copy|copy-dated <folder> <archive> | --noop\n",
                     argv[0]);
        return 2;
    }
    QStringList sources;
    const QDir folder(FileNames::decode(QByteArray(argv[2])));
    // Only files directly in the folder, sorted by name, so repeated runs take them in the same
    // order.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        sources.append(folder.filePath(name));

    if (dates) {
        const MediaCaptureDate reader;
        int found = 0;
        for (const QString& source : sources)
            found += reader.captureDate(source).has_value();
        std::printf("%d of %lld files with a capture date\n", found, qlonglong(sources.size()));
        // Succeeds only when every file has a date; an empty folder counts as success, 0 of 0.
        return found == sources.size() ? 0 : 1;
    }

    // The slash matters because folder names are appended directly: "/tmp/a" leads to
    // "/tmp/a/2026-12-14".
    const QString archive = FileNames::decode(QByteArray(argv[3])) + u'/';
    TransferEngine engine(TransferEngine::Mode::Copy, sources, archive + QStringLiteral("2026-12-14"));
    if (dated) {
        // The C locale keeps the format settings the same on every machine. The lambda holds its
        // own shared pointer, so the chooser stays valid as long as the engine keeps it.
        const auto folders = std::make_shared<CaptureDateFolders>(
            QStringList{archive}, QStringLiteral("yyyy-mm-dd"), TFormatSettings::fromLocale(QLocale::c()),
            std::make_shared<MediaCaptureDate>());
        engine.setFolderChooser([folders](const QString& source) { return folders->folderFor(source); });
    }
    const TransferResult result = engine.run();
    for (const TransferFailure& failure : result.failures)
        std::fprintf(stderr, "%s: problem %d, errno %d\n", qPrintable(failure.source), int(failure.problem),
                     failure.error);
    // One failed file is enough for exit code 1.
    return result.failures.isEmpty() ? 0 : 1;
}
