// A transfer to two archive folders at once: the card is read once, each
// copy checked, and an original goes only when both copies are in place.

#include "TransferFixture.h"
#include "tests/common/ScratchFileSystem.h"
#include "transfer/CopyWriters.h"
#include "transfer/FileSystemCalls.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferReport.h"

#include <QSet>
#include <QTest>
#include <atomic>
#include <memory>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <system_error>

using namespace TransferFixture;

namespace {

enum class Setup
{
    Healthy,        // two file systems, both well
    InsideFirst,    // the second folder lies in the first target
    SameFolder,     // the second target is the first one
    OtherFileThere, // a different file of one name in the second folder, the same bytes in the first
    SecondFull,     // a small tmpfs that fills up on the way
    DriverKilled,   // the second target's FUSE driver dies during the transfer
    NameRefused     // an exFAT second target and a name with ':'
};

// What happens while both targets are being written at once.
enum class Fault
{
    OneCopyFails, // a write to one of them fails in the middle of a file
    Cancel,       // the user cancels
    Thrown        // an error from below (no memory) in a writing thread
};

struct Expected
{
    int index;
    TransferProblem problem;
    int target;
};

} // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(TransferEngine::Mode)
Q_DECLARE_METATYPE(QList<Expected>)
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(ScratchFileSystem::Kind)

class TestSecondDestination : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoTargets_data();
    void twoTargets();
    void whileBothAreWritten_data();
    void whileBothAreWritten();
    void oddSizesPastTheCache_data();
    void oddSizesPastTheCache();
    void copiesLeaveTheCache_data();
    void copiesLeaveTheCache();
    void reportNamesTheTarget();
    void oneBarOverBoth();
    void folderNotMadeStopsBoth_data();
    void folderNotMadeStopsBoth();

    void init() { FileSystemCalls::clearFaults(); }
    void cleanup() { FileSystemCalls::clearFaults(); }
};

static const int FileCount = 6;
static const qsizetype FileSize = 300 * 1024;

void TestSecondDestination::twoTargets_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<TransferEngine::Mode>("mode");
    // Exactly these failures; where the moment of a fault decides which files
    // it hits, only the target is fixed and at least one file fails.
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QList<Expected>>("failures");

    const auto copy = TransferEngine::Mode::Copy;
    const auto move = TransferEngine::Mode::Move;
    QList<Expected> sameFolder;
    for (int i = 0; i < FileCount; ++i)
        sameFolder.append({i, TransferProblem::SameDestination, 2});
    const QList<Expected> otherThere{{1, TransferProblem::ExistsDifferent, 2}};
    const QList<Expected> refused{{2, TransferProblem::NameNotAllowed, 2}};

    for (const auto& [mode, name] : {std::pair{copy, "copy"}, std::pair{move, "move"}}) {
        QTest::addRow("both healthy, %s", name) << Setup::Healthy << mode << true << QList<Expected>();
        QTest::addRow("second inside the first, %s", name)
            << Setup::InsideFirst << mode << true << QList<Expected>();
        QTest::addRow("second is the first, %s", name) << Setup::SameFolder << mode << true << sameFolder;
        QTest::addRow("another file of the name on one, %s", name)
            << Setup::OtherFileThere << mode << true << otherThere;
        QTest::addRow("second full, %s", name) << Setup::SecondFull << mode << false << QList<Expected>();
        QTest::addRow("second driver killed, %s", name)
            << Setup::DriverKilled << mode << false << QList<Expected>();
        QTest::addRow("name only one refuses, %s", name) << Setup::NameRefused << mode << true << refused;
    }
}

void TestSecondDestination::twoTargets()
{
    QFETCH(Setup, setup);
    QFETCH(TransferEngine::Mode, mode);
    QFETCH(bool, exact);
    QFETCH(QList<Expected>, failures);
    const bool move = mode == TransferEngine::Mode::Move;

    TestDir card;
    QStringList names;
    for (int i = 0; i < FileCount; ++i)
        names.append(QStringLiteral("IMG_%1.JPG").arg(i + 1, 4, 10, QLatin1Char('0')));
    if (setup == Setup::NameRefused)
        names[2] = QStringLiteral("a:b.JPG");
    QStringList sources;
    QList<QByteArray> data;
    for (int i = 0; i < FileCount; ++i) {
        data.append(pattern(FileSize, quint32(i + 1)));
        sources.append(card.filePath(names[i]));
        QVERIFY(writeFile(sources[i], data[i]));
    }

    // The first target on another file system than the card, so that a move
    // has to copy there as it has to the second.
    const auto firstRoot = otherFilesystem();
    if (!firstRoot)
        QSKIP("no /dev/shm of its own here");
    const QString first = firstRoot->filePath(QStringLiteral("2026-12-14"));

    QString second;
    std::unique_ptr<QTemporaryDir> secondRoot;
    std::unique_ptr<ScratchFileSystem> scratch;
    std::unique_ptr<Mount> tmpfs;
    switch (setup) {
    case Setup::Healthy:
    case Setup::OtherFileThere:
        secondRoot = std::make_unique<QTemporaryDir>();
        second = secondRoot->filePath(QStringLiteral("2026-12-14"));
        break;
    case Setup::InsideFirst:
        second = firstRoot->filePath(QStringLiteral("Sicherung/2026-12-14"));
        break;
    case Setup::SameFolder:
        second = firstRoot->path() + QStringLiteral("/./2026-12-14/");
        break;
    case Setup::SecondFull:
        if (!ScratchMounts::privateNamespace)
            QSKIP("no mount namespace of our own here");
        secondRoot = std::make_unique<QTemporaryDir>();
        // Room for about three of the six files.
        tmpfs = std::make_unique<Mount>("tmpfs", secondRoot->path(), "tmpfs", 0, "size=1m");
        REQUIRE_MOUNT(*tmpfs);
        second = secondRoot->filePath(QStringLiteral("2026-12-14"));
        break;
    case Setup::DriverKilled:
    case Setup::NameRefused:
        scratch = std::make_unique<ScratchFileSystem>(ScratchFileSystem::Kind::Exfat);
        REQUIRE_SCRATCH(*scratch);
        second = scratch->filePath(QStringLiteral("2026-12-14"));
        break;
    }
    if (setup == Setup::OtherFileThere) {
        QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
        QVERIFY(writeFile(second + QStringLiteral("/IMG_0002.JPG"), QByteArray("another picture")));
        QVERIFY(writeFile(first + QStringLiteral("/IMG_0003.JPG"), data[2])); // imported before
    }

    bool killed = false;
    TransferEngine engine(mode, sources, first);
    engine.setSecondDestination(second);
    if (setup == Setup::DriverKilled) {
        engine.setProgressCallback([&](const TransferProgress& progress) {
            if (!killed && progress.filesDone >= 2)
                killed = scratch->killDriver();
        });
    }
    const TransferResult result = engine.run();

    if (setup == Setup::DriverKilled) {
        QVERIFY2(killed, "no FUSE driver found for the mount");
        QVERIFY2(scratch->remount(), qPrintable(scratch->error()));
    }

    // The report: the failures expected, each naming the target.
    QSet<int> failed;
    for (const TransferFailure& failure : result.failures) {
        failed.insert(failure.index);
        QVERIFY2(failure.target == 2,
                 qPrintable(failure.source + u' ' + TransferReport::problemText(failure.problem)));
    }
    if (exact) {
        QCOMPARE(result.failures.size(), failures.size());
        for (qsizetype i = 0; i < failures.size(); ++i) {
            QCOMPARE(result.failures[i].index, failures[i].index);
            QCOMPARE(result.failures[i].problem, failures[i].problem);
            QCOMPARE(result.failures[i].target, failures[i].target);
        }
    } else {
        QVERIFY(!result.failures.isEmpty());
    }
    QCOMPARE(result.transferred, FileCount - int(failed.size()));

    // Every original either still on the card or verified on both disks;
    // every file reported as transferred on both, its original gone on a move.
    const QString sameSecond = setup == Setup::SameFolder ? first : second;
    for (int i = 0; i < FileCount; ++i) {
        const QString name = names[i];
        const bool original = exists(sources[i]);
        const bool onBoth = contents(first + u'/' + name) == data[i] &&
                            (setup == Setup::SameFolder || contents(sameSecond + u'/' + name) == data[i]);
        if (!original)
            QVERIFY2(onBoth && setup != Setup::SameFolder, qPrintable(name));
        if (failed.contains(i)) {
            QVERIFY2(original, qPrintable(name + QStringLiteral(" failed and lost its original")));
        } else {
            QVERIFY2(onBoth, qPrintable(name));
            QCOMPARE(original, !move);
        }
    }
    if (setup == Setup::OtherFileThere)
        QCOMPARE(contents(second + QStringLiteral("/IMG_0002.JPG")), QByteArray("another picture"));
    // What a summary tells: the picture imported before into the first, the
    // bytes of the files that went, and only the folders that received one.
    QCOMPARE(result.alreadyThere, setup == Setup::OtherFileThere ? 1 : 0);
    QCOMPARE(result.bytes, FileSize * result.transferred);
    if (setup == Setup::SameFolder)
        QCOMPARE(result.folders, QStringList{first});
    else if (exact)
        QCOMPARE(result.folders, (QStringList{first, second}));

    QCOMPARE(temporaries(first), QStringList());
    if (setup == Setup::DriverKilled) {
        // What a dead driver could not remove, the next transfer into the
        // folder does.
        TransferEngine next(TransferEngine::Mode::Copy, {}, first);
        next.setSecondDestination(second);
        next.run();
    }
    QCOMPARE(temporaries(second), QStringList());
}

void TestSecondDestination::whileBothAreWritten_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addRow("one copy fails mid-file") << Fault::OneCopyFails;
    QTest::addRow("cancel") << Fault::Cancel;
    QTest::addRow("error from below") << Fault::Thrown;
}

// Each target is written by a thread of its own from the chunks read once.
// Whatever stops one of them or both in the middle of a file, no original
// goes that is not on both disks, no temporary stays, and the report names
// what happened.
void TestSecondDestination::whileBothAreWritten()
{
    using Call = FileSystemCalls::Call;
    QFETCH(Fault, fault);

    // Several chunks a file, so that a fault falls inside one.
    const int count = 4;
    const qsizetype size = (2 << 20) + 17;
    TestDir card;
    QStringList sources;
    QList<QByteArray> data;
    for (int i = 0; i < count; ++i) {
        data.append(pattern(size, quint32(40 + i)));
        sources.append(card.filePath(QStringLiteral("MVI_%1.MOV").arg(i)));
        QVERIFY(writeFile(sources[i], data[i]));
    }
    const auto firstRoot = otherFilesystem();
    if (!firstRoot)
        QSKIP("no /dev/shm of its own here");
    QTemporaryDir secondRoot;
    const QString first = firstRoot->filePath(QStringLiteral("a"));
    const QString second = secondRoot.filePath(QStringLiteral("b"));

    // Slow disks, so that both writers are busy when the fault comes.
    FileSystemCalls::delayCall(Call::Write, std::chrono::milliseconds(2));
    std::atomic<bool> cancel{false};
    TransferEngine engine(TransferEngine::Mode::Move, sources, first);
    engine.setSecondDestination(second);
    engine.setCancelFlag(&cancel);
    // A write in the middle of the second file: each file goes to each
    // target in whole chunks.
    const auto chunk = qsizetype(CopyWriters::chunkSize(2));
    const int writesPerFile = 2 * int((size + chunk - 1) / chunk);
    const int insideSecondFile = writesPerFile + writesPerFile / 2;
    switch (fault) {
    case Fault::OneCopyFails:
        FileSystemCalls::failCall(Call::Write, insideSecondFile, EIO);
        break;
    case Fault::Cancel:
        engine.setProgressCallback([&](const TransferProgress& progress) {
            if (progress.bytesRead > size + (1 << 20))
                cancel = true;
        });
        break;
    case Fault::Thrown:
        FileSystemCalls::throwAt(Call::Write, insideSecondFile, ENOMEM);
        break;
    }

    TransferResult result;
    if (fault == Fault::Thrown)
        QVERIFY_THROWS_EXCEPTION(std::system_error, engine.run());
    else
        result = engine.run();

    QCOMPARE(temporaries(first), QStringList());
    QCOMPARE(temporaries(second), QStringList());
    const auto onBoth = [&](int i) {
        const QString name = QFileInfo(sources[i]).fileName();
        return contents(first + u'/' + name) == data[i] && contents(second + u'/' + name) == data[i];
    };
    switch (fault) {
    case Fault::OneCopyFails: {
        // The second file reached one target: its original stays, the
        // copy that is complete stays too, the other target has none.
        QCOMPARE(result.failures.size(), 1);
        const TransferFailure& failure = result.failures.front();
        QCOMPARE(failure.index, 1);
        QCOMPARE(failure.problem, TransferProblem::WriteFailed);
        QVERIFY(failure.target == 1 || failure.target == 2);
        const QString name = QFileInfo(sources[1]).fileName();
        const QString failedAt = failure.target == 1 ? first : second;
        const QString other = failure.target == 1 ? second : first;
        QVERIFY(!exists(failedAt + u'/' + name));
        QCOMPARE(contents(other + u'/' + name), data[1]);
        QCOMPARE(contents(sources[1]), data[1]);
        QCOMPARE(result.transferred, count - 1);
        for (int i : {0, 2, 3}) {
            QVERIFY2(onBoth(i), qPrintable(sources[i]));
            QVERIFY(!exists(sources[i]));
        }
        break;
    }
    case Fault::Cancel:
        // The first file is on both and moved; the one being written and
        // those after it stay where they are, each told once as cancelled.
        QVERIFY(result.cancelled);
        QCOMPARE(problems(result), QList<TransferProblem>(count - 1, TransferProblem::Cancelled));
        QCOMPARE(result.transferred, 1);
        QVERIFY(onBoth(0));
        QVERIFY(!exists(sources[0]));
        QCOMPARE(entries(first), QStringList{QStringLiteral("MVI_0.MOV")});
        QCOMPARE(entries(second), QStringList{QStringLiteral("MVI_0.MOV")});
        for (int i = 1; i < count; ++i)
            QCOMPARE(contents(sources[i]), data[i]);
        break;
    case Fault::Thrown:
        // Nothing was made durable yet: nothing is in either folder, every
        // original is where it was.
        QCOMPARE(entries(first), QStringList());
        QCOMPARE(entries(second), QStringList());
        for (int i = 0; i < count; ++i)
            QCOMPARE(contents(sources[i]), data[i]);
        break;
    }
}

void TestSecondDestination::oddSizesPastTheCache_data()
{
    QTest::addColumn<ScratchFileSystem::Kind>("kind");
    using Kind = ScratchFileSystem::Kind;
    for (const Kind kind : {Kind::Ext4, Kind::Xfs, Kind::Btrfs, Kind::Exfat, Kind::Ntfs})
        QTest::addRow("%s", qPrintable(ScratchFileSystem::name(kind))) << kind;
}

// With two targets each copy is written past the cache where its drive takes
// it, whole blocks at a time, and its end through the cache: whatever the
// size, both copies are the card's bytes, also where a driver refuses such
// writes (FUSE) or wants them otherwise aligned.
void TestSecondDestination::oddSizesPastTheCache()
{
    QFETCH(ScratchFileSystem::Kind, kind);
    const auto chunk = qsizetype(CopyWriters::chunkSize(2));
    const QList<qsizetype> sizes{0, 1, 511, 4095, 4096, 4097, chunk - 1, chunk, chunk + 1, 3 * chunk + 123};
    TestDir card;
    QStringList sources;
    QList<QByteArray> data;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        data.append(pattern(sizes[i], quint32(70 + i)));
        sources.append(card.filePath(QStringLiteral("MVI_%1.MOV").arg(i)));
        QVERIFY(writeFile(sources[i], data[i]));
    }
    const auto firstRoot = otherFilesystem();
    if (!firstRoot)
        QSKIP("no /dev/shm of its own here");
    ScratchFileSystem scratch(kind);
    REQUIRE_SCRATCH(scratch);
    const QString first = firstRoot->filePath(QStringLiteral("a"));
    const QString second = scratch.filePath(QStringLiteral("b"));

    TransferEngine engine(TransferEngine::Mode::Move, sources, first);
    engine.setSecondDestination(second);
    const TransferResult result = engine.run();

    QCOMPARE(problems(result), QList<TransferProblem>());
    QCOMPARE(result.transferred, int(sizes.size()));
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QString name = QFileInfo(sources[i]).fileName();
        QVERIFY2(contents(first + u'/' + name) == data[i], qPrintable(name));
        QVERIFY2(contents(second + u'/' + name) == data[i], qPrintable(name));
        QVERIFY(!exists(sources[i]));
    }
    QCOMPARE(temporaries(second), QStringList());
}

namespace {

// Bytes of the files in folder that are in the system's cache.
qint64 cachedBytes(const QString& folder)
{
    qint64 cached = 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(info.filePath());
        if (info.size() == 0 || !file.open(QIODevice::ReadOnly))
            continue;
        void* map = ::mmap(nullptr, size_t(info.size()), PROT_READ, MAP_SHARED, file.handle(), 0);
        if (map == MAP_FAILED)
            continue;
        std::vector<unsigned char> pages(size_t((info.size() + page - 1) / page));
        if (::mincore(map, size_t(info.size()), pages.data()) == 0) {
            for (const unsigned char inCache : pages)
                cached += (inCache & 1) ? page : 0;
        }
        ::munmap(map, size_t(info.size()));
    }
    return cached;
}

} // namespace

void TestSecondDestination::copiesLeaveTheCache_data()
{
    QTest::addColumn<int>("targets");
    QTest::addRow("one target") << 1;
    QTest::addRow("two targets") << 2;
}

// A large import does not fill the memory with its copies: with one target
// no more than a few files' worth wait in the cache to be written, with two
// the copies go past it. Nothing is read back here, which would drop them
// anyway, so the writing alone is seen.
void TestSecondDestination::copiesLeaveTheCache()
{
    QFETCH(int, targets);
    const int count = 12;
    const qsizetype size = 8 << 20;
    TestDir card;
    QStringList sources;
    for (int i = 0; i < count; ++i) {
        sources.append(card.filePath(QStringLiteral("MVI_%1.MOV").arg(i)));
        QVERIFY(writeFile(sources[i], pattern(size, quint32(90 + i))));
    }
    QTemporaryDir firstRoot, secondRoot;
    struct statfs fs;
    if (::statfs(QFile::encodeName(firstRoot.path()).constData(), &fs) != 0 || fs.f_type == 0x01021994)
        QSKIP("the temporary folder is in memory: its files are their cache");
    const QString first = firstRoot.filePath(QStringLiteral("a"));
    const QString second = secondRoot.filePath(QStringLiteral("b"));

    TransferEngine engine(TransferEngine::Mode::Copy, sources, first);
    if (targets == 2)
        engine.setSecondDestination(second);
    engine.setVerify(false);
    const TransferResult result = engine.run();
    QCOMPARE(result.transferred, count);

    // All of them would be 96 MiB a target.
    const qint64 atMost = targets == 1 ? (64 << 20) + size : size;
    QVERIFY2(cachedBytes(first) <= atMost, qPrintable(QString::number(cachedBytes(first) >> 20)));
    if (targets == 2)
        QVERIFY2(cachedBytes(second) <= atMost, qPrintable(QString::number(cachedBytes(second) >> 20)));
}

// The closing message names the target where a file failed, and counts a
// file that failed at both once.
void TestSecondDestination::reportNamesTheTarget()
{
    const QString path = QStringLiteral("/media/karte/DCIM/IMG_0001.JPG");
    const QString other = QStringLiteral("/media/karte/DCIM/IMG_0002.JPG");
    const QList<TransferFailure> failures{{0, path, TransferProblem::DestinationFull, ENOSPC, 2},
                                          {1, other, TransferProblem::WriteFailed, EIO, 1},
                                          {1, other, TransferProblem::DestinationFull, ENOSPC, 2}};
    const TransferReport::Message message = TransferReport::failureMessage(failures, true);
    QVERIFY2(message.text.startsWith(QStringLiteral("2 Dateien wurden nicht verschoben:")),
             qPrintable(message.text));
    QCOMPARE(message.details, path + QStringLiteral(": Ziel 2: Ziel ist voll\n") + other +
                                  QStringLiteral(": Ziel 1: Schreibfehler im Ziel (Ein-/Ausgabefehler)\n") +
                                  other + QStringLiteral(": Ziel 2: Ziel ist voll\n"));
}

// One bar over both targets: the card is read once, and each copy's reading
// back moves the bar; at the end it is full, never beyond. The bytes read
// from the card, which tell the speed, count once.
void TestSecondDestination::oneBarOverBoth()
{
    TestDir card;
    QStringList sources;
    qint64 total = 0;
    for (int i = 0; i < 4; ++i) {
        sources.append(card.filePath(QStringLiteral("IMG_%1.JPG").arg(i)));
        QVERIFY(writeFile(sources.last(), pattern(200000 + i, quint32(i))));
        total += 200000 + i;
    }
    const auto firstRoot = otherFilesystem();
    if (!firstRoot)
        QSKIP("no /dev/shm of its own here");
    QTemporaryDir secondRoot;
    TransferEngine engine(TransferEngine::Mode::Copy, sources, firstRoot->filePath(QStringLiteral("a")));
    engine.setSecondDestination(secondRoot.filePath(QStringLiteral("b")));
    TransferProgress last;
    qint64 highest = 0;
    engine.setProgressCallback([&](const TransferProgress& progress) {
        last = progress;
        highest = std::max(highest, progress.bytesDone);
    });
    const TransferResult result = engine.run();
    QCOMPARE(result.transferred, 4);
    QCOMPARE(last.filesTotal, 4);
    QCOMPARE(last.bytesTotal, 3 * total); // read once, read back twice
    QCOMPARE(last.bytesDone, last.bytesTotal);
    QCOMPARE(last.bytesRead, total); // the speed is the card's
    QCOMPARE(highest, last.bytesTotal);
}

void TestSecondDestination::folderNotMadeStopsBoth_data()
{
    QTest::addColumn<int>("unmade"); // the target whose folder cannot be made
    QTest::addColumn<TransferEngine::Mode>("mode");
    QTest::addRow("first, copy") << 1 << TransferEngine::Mode::Copy;
    QTest::addRow("second, copy") << 2 << TransferEngine::Mode::Copy;
    QTest::addRow("second, move") << 2 << TransferEngine::Mode::Move;
}

// A target whose folder cannot be made (a file in the way) stops the whole
// transfer before the first copy: the other target receives nothing, the
// card keeps everything, and the folder is told once with its reason.
void TestSecondDestination::folderNotMadeStopsBoth()
{
    QFETCH(int, unmade);
    QFETCH(TransferEngine::Mode, mode);
    TestDir card, firstRoot, secondRoot;
    QStringList sources;
    for (int i = 0; i < 3; ++i) {
        sources.append(card.filePath(QStringLiteral("IMG_%1.JPG").arg(i)));
        QVERIFY(writeFile(sources.last(), pattern(1000 + i, quint32(i))));
    }
    TestDir& blocked = unmade == 1 ? firstRoot : secondRoot;
    QVERIFY(blocked.createFile(QStringLiteral("Bilder"), "a file, not a folder"));
    const QString first = firstRoot.filePath(QStringLiteral("Bilder/2026-12-14/"));
    const QString second = secondRoot.filePath(QStringLiteral("Bilder/2026-12-14/"));
    TransferEngine engine(mode, sources, first);
    engine.setSecondDestination(second);

    const TransferResult result = engine.run();

    QCOMPARE(result.transferred, 0);
    QCOMPARE(problems(result), QList<TransferProblem>(3, TransferProblem::DestinationFolder));
    const QString folder = unmade == 1 ? first : second;
    QCOMPARE(result.foldersNotMade, (QList<FolderFailure>{{folder, ENOTDIR}}));
    QCOMPARE(entries(unmade == 1 ? second : first), QStringList());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(contents(sources[i]), pattern(1000 + i, quint32(i)));
    const bool move = mode == TransferEngine::Mode::Move;
    const TransferReport::Message message = TransferReport::closingMessage(result, move);
    QCOMPARE(message.text, QStringLiteral("Zielordner „%1“ kann nicht angelegt werden (kein Ordner).\n\n"
                                          "3 Dateien wurden nicht %2:\n\n%3\n%4\n%5")
                               .arg(folder, move ? QStringLiteral("verschoben") : QStringLiteral("kopiert"),
                                    sources[0], sources[1], sources[2]));
}

QTEST_GUILESS_MAIN(TestSecondDestination)
#include "test_second_destination.moc"
