/*
 * Checks TransferEngine on real files: what reaches the archive, what stays on the card, and which
 * TransferProblem is told for each file. The tests build a card in a temporary folder, run a copy
 * or a move, and compare names, bytes and times on both sides. Errors that are hard to bring about
 * come from FileSystemCalls, which fails or delays a chosen call by its number; that state is
 * shared by the program and cleared around each test. The progress callback is the way into a
 * running transfer, used to change files, arm faults or cancel at a known point. A move between
 * filesystems has to copy, so such tests use a second filesystem or are skipped, and the tests
 * starting with real work on mounts of their own.
 */
#include "TransferFixture.h"
#include "transfer/FileSystemCalls.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferReport.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <sys/file.h>
#include <thread>

using namespace TransferFixture;
using Mode = TransferEngine::Mode;
using Call = FileSystemCalls::Call;

// Lets the test tables carry these types through addColumn and QFETCH. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TransferEngine::Mode)
Q_DECLARE_METATYPE(TransferProblem)
Q_DECLARE_METATYPE(FileSystemCalls::Call)

namespace {

// The three pictures get this time plus 0, 60 and 120 seconds, so times given to the wrong file
// would show.
const QDateTime CardTime(QDate(2011, 1, 22), QTime(14, 30, 5), Qt::LocalTime);

// A card with two folders of pictures, as a camera writes them.
struct Card
{
    TestDir dir;
    QString a, b, c;
    // 300,000, 5,000 and 3,145,728 bytes, each with its own pattern number, so swapped or cut
    // contents are noticed. Several tests derive thresholds from these sizes. The data is ready
    // before the constructor body writes the files, as member initializers run first.
    QByteArray dataA = pattern(300'000, 1), dataB = pattern(5'000, 2), dataC = pattern(3 << 20, 3);

    Card()
    {
        a = dir.file(QStringLiteral("DCIM/100CANON/IMG_0001.JPG"));
        b = dir.file(QStringLiteral("DCIM/100CANON/IMG_0002.JPG"));
        c = dir.file(QStringLiteral("DCIM/101CANON/MVI_0003.MOV"));
        dir.createFile(QStringLiteral("DCIM/100CANON/IMG_0001.JPG"), dataA, CardTime);
        dir.createFile(QStringLiteral("DCIM/100CANON/IMG_0002.JPG"), dataB, CardTime.addSecs(60));
        dir.createFile(QStringLiteral("DCIM/101CANON/MVI_0003.MOV"), dataC, CardTime.addSecs(120));
        setMtime(a, CardTime);
        setMtime(b, CardTime.addSecs(60));
        setMtime(c, CardTime.addSecs(120));
    }
    // Tests compare the order of failures and of checked files with this one.
    QStringList all() const { return {a, b, c}; }
};

// What is put under a card's path after the search.
enum class Change
{
    FolderBecomesLink, // the picture folder, to a folder elsewhere with pictures of the same names
    FileReplaced,      // another file of the same name
    FileBecomesLink,   // a link to a file elsewhere
    FileBecomesFifo,
};

#ifndef Q_OS_WIN
// Device and inode of the name itself: lstat does not follow a link, so a link in a file's place
// gives another identity than the file. A path that cannot be looked up gives an empty identity.
FileIdentity listedIdentity(const QString& path)
{
    struct stat st;
    if (::lstat(FileNames::encode(path).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino};
}

// A FIFO opened for reading waits for a writer. Should the engine do so, this
// comes along after a while, so that the test fails instead of hanging.
class FifoWriter
{
public:
    // Waits up to 100 times 50 ms, about 5 seconds, and looks at m_done after each step so that a
    // quick test is not held up. Only when that time has run out does it set m_hung and open the
    // FIFO.
    explicit FifoWriter(QByteArray path)
        : m_thread([this, path = std::move(path)] {
              for (int i = 0; i < 100 && !m_done; ++i)
                  QThread::msleep(50);
              if (m_done)
                  return;
              m_hung = true;
              // Opening for writing wakes a reader that waits in its open, and the close then
              // gives it the end of the file. With O_NONBLOCK the open fails at once where there
              // is no reader, so this thread cannot hang itself.
              const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0)
                  ::close(fd);
          })
    {}
    // A std::thread that is destroyed while still joinable ends the program, so the join has to
    // happen also when a check leaves the test early.
    ~FifoWriter() { stop(); }
    // Whether a reader waited for the writer.
    bool stop()
    {
        // May be called more than once: after the first join the thread is no longer joinable and
        // the stored result is returned again. The result is settled only after the join.
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_hung;
    }

private:
    // The two flags have to be declared before m_thread. Members are initialized in this order,
    // and the thread reads m_done as soon as it starts.
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_hung{false};
    std::thread m_thread;
};
#endif

} // namespace

// Stands here and not with the others because Change has to be defined first and the macro belongs
// outside the namespace.
Q_DECLARE_METATYPE(Change)

class TestTransferEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each row of each test, as cleanup runs after it. The faults belong to the whole
    // program, and tests that name a call by a fixed number, such as the first fsync, rely on
    // nothing being left from the row before.
    void init() { FileSystemCalls::clearFaults(); }
    void cleanup() { FileSystemCalls::clearFaults(); }

    void transfersFlatIntoNewFolder_data();
    void transfersFlatIntoNewFolder();
    void moveWithinOneFilesystemRenames();
    void fileAlreadyThere_data();
    void fileAlreadyThere();
    void sameNameTwiceKeepsTheFirst_data();
    void sameNameTwiceKeepsTheFirst();
    void neverOntoItself_data();
    void neverOntoItself();
    void skipsWhatIsNotAFile();
    void sourceMissing_data();
    void sourceMissing();
    void sourceVanishesWhileBeingCopied();
    void sourceChangedIsNotDeleted_data();
    void sourceChangedIsNotDeleted();
    void cardChangedUnderTheTransfer_data();
    void cardChangedUnderTheTransfer();
    void namesThatAreNotUtf8();
    void targetFolderCannotBeCreated();
    void progressReachesTheEnd_data();
    void progressReachesTheEnd();
    void cancelInTheMiddleOfALargeFile_data();
    void cancelInTheMiddleOfALargeFile();
    void injectedFaults_data();
    void injectedFaults();
    void originalThatCannotBeDeletedStays();
    void folderSyncFailureIsNoTransfer_data();
    void folderSyncFailureIsNoTransfer();
    void errorOfTheWatcherLeavesNoTemporaries();
    void withoutNoReplaceNeverTwoNames_data();
    void withoutNoReplaceNeverTwoNames();
    void fallsBackToReadWrite_data();
    void fallsBackToReadWrite();
    void renameWithoutFolderSyncGoesBack();
    void writeErrorIsNeverDurable_data();
    void writeErrorIsNeverDurable();
    void temporaryLockedUntilNamed();
    void folderLockSeesTheCancel();
    void emptyFoldersGo_data();
    void emptyFoldersGo();

    // Real filesystems (needs mounting rights)
    void realFullDestination_data();
    void realFullDestination();
    void realReadOnlyDestination();
    void realReadOnlyCardMove();
    void realBindMountIsTheSameFile_data();
    void realBindMountIsTheSameFile();
    void realMoveAcrossFilesystems_data();
    void realMoveAcrossFilesystems();
    void realCardPulledBeforeOriginalsGo();
};

// Also used by neverOntoItself, sourceMissing, realFullDestination and realBindMountIsTheSameFile;
// a row added here runs in those as well.
void TestTransferEngine::transfersFlatIntoNewFolder_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addRow("copy") << Mode::Copy;
    QTest::addRow("move") << Mode::Move;
}

void TestTransferEngine::transfersFlatIntoNewFolder()
{
    QFETCH(Mode, mode);
    Card card;
    TestDir archive;
    // None of the four levels exists, so the engine has to create the whole path.
    const QString dest = archive.file(QStringLiteral("Bilder/2011/01/2011-01-22")) + u'/';
    const TransferResult result = transfer(mode, card.all(), dest);

    QVERIFY(result.failures.isEmpty());
    QCOMPARE(result.transferred, 3);
    // The pictures came from two folders, 100CANON and 101CANON, and lie side by side here, with
    // no folder of the card carried over.
    QCOMPARE(entries(dest), (QStringList{"IMG_0001.JPG", "IMG_0002.JPG", "MVI_0003.MOV"}));
    QCOMPARE(contents(dest + "IMG_0001.JPG"), card.dataA);
    QCOMPARE(contents(dest + "IMG_0002.JPG"), card.dataB);
    QCOMPARE(contents(dest + "MVI_0003.MOV"), card.dataC);
    // The copies carry the time of the picture, not that of the transfer.
    QCOMPARE(mtimeOf(dest + "IMG_0001.JPG"), CardTime);
    QCOMPARE(mtimeOf(dest + "IMG_0002.JPG"), CardTime.addSecs(60));
    QCOMPARE(mtimeOf(dest + "MVI_0003.MOV"), CardTime.addSecs(120));
    // The one difference between the modes: after a move the originals are gone, after a copy they
    // are all there.
    for (const QString& source : card.all())
        QCOMPARE(exists(source), mode == Mode::Copy);
}

void TestTransferEngine::moveWithinOneFilesystemRenames()
{
    Card card;
    // Inside the card's own folder and therefore on the same filesystem, where a move needs no
    // copy.
    const QString dest = card.dir.file(QStringLiteral("Archiv/2011-01-22/"));
    // Read before the transfer, as the name is gone from the card afterwards. An inode number
    // survives a rename, while a copy would get a new one.
    const ino_t inode = inodeOf(card.c);
    const TransferResult result = transfer(Mode::Move, card.all(), dest);
    QVERIFY(result.failures.isEmpty());
    QCOMPARE(inodeOf(dest + "MVI_0003.MOV"), inode); // renamed, not copied
    QCOMPARE(FileSystemCalls::callCount(Call::CopyFileRange), 0);
    QCOMPARE(FileSystemCalls::callCount(Call::Write), 0);
    QVERIFY(!exists(card.a));
}

void TestTransferEngine::fileAlreadyThere_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("sameFilesystem");
    QTest::addColumn<QByteArray>("there");
    QTest::addColumn<bool>("same");

    // The pattern depends only on length and number, so these are the same bytes that the card
    // made later in the test holds in its first picture.
    const QByteArray picture = Card().dataA;
    QByteArray oneByteOff = picture;
    // Flips the lowest bit of the byte at 150,000 of 300,000. Size and nearly all contents agree,
    // so only a full comparison of the bytes tells the two files apart.
    oneByteOff[oneByteOff.size() / 2] = char(oneByteOff[oneByteOff.size() / 2] ^ 1);
    // The same card imported again: nothing to do, and a move may let go of
    // the original. A second camera's picture of the same name: it stays.
    for (const Mode mode : {Mode::Copy, Mode::Move}) {
        const char* name = mode == Mode::Copy ? "copy" : "move";
        QTest::addRow("%s, same bytes", name) << mode << false << picture << true;
        QTest::addRow("%s, other picture", name) << mode << false << QByteArray("another camera") << false;
        QTest::addRow("%s, same size, one byte off", name) << mode << false << oneByteOff << false;
    }
    // With the archive inside the card's folder the move could be a plain rename. It must still
    // compare the contents instead of replacing the file.
    QTest::addRow("rename, same bytes") << Mode::Move << true << picture << true;
    QTest::addRow("rename, other picture") << Mode::Move << true << QByteArray("another camera") << false;
}

void TestTransferEngine::fileAlreadyThere()
{
    QFETCH(Mode, mode);
    QFETCH(bool, sameFilesystem);
    QFETCH(QByteArray, there);
    QFETCH(bool, same);
    Card card;
    const QString dest = sameFilesystem ? card.dir.file(QStringLiteral("Archiv/2011-01-22/"))
                                        : card.dir.path() + QStringLiteral("-archiv/");
    QVERIFY(QDir().mkpath(dest));
    // The folder beside the card belongs to no TestDir, so nobody else removes it. Declared after
    // card, the guard runs before the card's own folder is deleted.
    const auto removeDest = qScopeGuard([&] { QDir(dest).removeRecursively(); });
    QVERIFY(writeFile(dest + "IMG_0001.JPG", there));

    // The second picture meets no file of its name. It has to arrive in each row, so one conflict
    // does not stop the rest.
    const TransferResult result = transfer(mode, {card.a, card.b}, dest);

    QCOMPARE(contents(dest + "IMG_0001.JPG"), there);
    QCOMPARE(contents(dest + "IMG_0002.JPG"), card.dataB);
    QCOMPARE(entries(dest), (QStringList{"IMG_0001.JPG", "IMG_0002.JPG"}));
    // A file already there with the same bytes counts as transferred although nothing is written,
    // hence 2. A move then deletes the original, since the archive holds its contents.
    if (same) {
        QVERIFY(result.failures.isEmpty());
        QCOMPARE(result.transferred, 2);
        QCOMPARE(exists(card.a), mode == Mode::Copy);
    } else {
        // With other contents both files stay: the one in the archive untouched, the original on
        // the card also in a move. Only the second picture counts.
        QCOMPARE(problems(result), QList{TransferProblem::ExistsDifferent});
        QCOMPARE(result.failures.first().source, card.a);
        QCOMPARE(result.transferred, 1);
        QCOMPARE(contents(card.a), card.dataA);
    }
}

void TestTransferEngine::sameNameTwiceKeepsTheFirst_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("oldFileThere");
    QTest::addRow("copy") << Mode::Copy << false;
    QTest::addRow("move") << Mode::Move << false;
    QTest::addRow("copy beside an old file") << Mode::Copy << true;
    QTest::addRow("move beside an old file") << Mode::Move << true;
}

void TestTransferEngine::sameNameTwiceKeepsTheFirst()
{
    QFETCH(Mode, mode);
    QFETCH(bool, oldFileThere);
    TestDir card;
    const QByteArray first = pattern(70'000, 10), second = pattern(80'000, 11);
    QVERIFY(card.createFile(QStringLiteral("DCIM/100CANON/IMG_0001.JPG"), first));
    QVERIFY(card.createFile(QStringLiteral("DCIM/101CANON/IMG_0001.JPG"), second));
    TestDir archive;
    if (oldFileThere)
        QVERIFY(archive.createFile(QStringLiteral("IMG_0001.JPG"), "old"));
    const QString earlier = card.file(QStringLiteral("DCIM/100CANON/IMG_0001.JPG"));
    const QString later = card.file(QStringLiteral("DCIM/101CANON/IMG_0001.JPG"));

    // The order of the sources decides which of the two may have the name: the one listed first.
    const TransferResult result = transfer(mode, {earlier, later}, archive.path());

    // The first picture is refused because of the old file, yet the second is still told as a
    // double name. A name stays claimed by the first source that wanted it, even if that one did
    // not get it, so there is one failure for each picture.
    if (oldFileThere) {
        QCOMPARE(problems(result), (QList{TransferProblem::ExistsDifferent, TransferProblem::SameNameTwice}));
        QCOMPARE(contents(archive.file("IMG_0001.JPG")), QByteArray("old"));
        QCOMPARE(contents(earlier), first);
    } else {
        QCOMPARE(problems(result), QList{TransferProblem::SameNameTwice});
        QCOMPARE(contents(archive.file("IMG_0001.JPG")), first);
    }
    // The second picture comes last in the list, with or without the old file before it.
    QCOMPARE(result.failures.last().source, later);
    QCOMPARE(contents(later), second); // stays where it is
    QCOMPARE(entries(archive.path()), QStringList{"IMG_0001.JPG"});
}

void TestTransferEngine::neverOntoItself_data()
{
    transfersFlatIntoNewFolder_data();
}

void TestTransferEngine::neverOntoItself()
{
    QFETCH(Mode, mode);
    Card card;
    // The target is the source folder and the folder name came out empty.
    const QString folder = card.dir.file(QStringLiteral("DCIM/100CANON/"));
    // The first picture already lies in the target folder, so source and target are one file; a
    // move that took it for a finished copy would delete the only one. The movie comes from the
    // other folder and is transferred as usual.
    const TransferResult result = transfer(mode, {card.a, card.c}, folder);
    QCOMPARE(problems(result), QList{TransferProblem::SameFile});
    QCOMPARE(result.failures.first().source, card.a);
    QCOMPARE(contents(card.a), card.dataA);
    QCOMPARE(contents(folder + "MVI_0003.MOV"), card.dataC);
    QVERIFY(temporaries(folder).isEmpty());
}

void TestTransferEngine::skipsWhatIsNotAFile()
{
    Card card;
    TestDir archive;
    // The folder stands between two files and holds the movie that is listed after it. It must be
    // neither moved nor deleted, also once the move has taken the movie out and left it empty.
    const QString folder = card.dir.file(QStringLiteral("DCIM/101CANON"));
    const TransferResult result = transfer(Mode::Move, {card.a, folder, card.c}, archive.path());
    QCOMPARE(problems(result), QList{TransferProblem::Folder});
    QCOMPARE(result.failures.first().source, folder);
    QCOMPARE(entries(archive.path()), (QStringList{"IMG_0001.JPG", "MVI_0003.MOV"}));
    QVERIFY(QFileInfo(folder).isDir());
}

void TestTransferEngine::sourceMissing_data()
{
    transfersFlatIntoNewFolder_data();
}

void TestTransferEngine::sourceMissing()
{
    QFETCH(Mode, mode);
    Card card;
    TestDir archive;
    const QString gone = card.dir.file(QStringLiteral("DCIM/100CANON/IMG_0009.JPG"));
    // The missing name stands in the middle, so the picture after it shows that the transfer goes
    // on.
    const TransferResult result = transfer(mode, {card.a, gone, card.b}, archive.path());
    QCOMPARE(problems(result), QList{TransferProblem::SourceMissing});
    QCOMPARE(result.failures.first().source, gone);
    QCOMPARE(entries(archive.path()), (QStringList{"IMG_0001.JPG", "IMG_0002.JPG"}));
}

void TestTransferEngine::sourceVanishesWhileBeingCopied()
{
    // The large file goes while it is being read, the next one before its turn.
    Card card;
    // A move within one filesystem would rename and not read a byte, so there would be no moment
    // in which the file is half copied.
    const auto archive = otherFilesystem();
    if (!archive)
        QSKIP("no second filesystem at /dev/shm");
    const QString dest = archive->path() + u'/';
    bool removed = false;
    const auto progress = [&](const TransferProgress& p) {
        // The limit is 300,000 + 5,000 bytes, more than the copy of the first picture alone
        // brings, so the movie is being worked on. The flag makes sure that both files are removed
        // once only.
        if (!removed && p.currentFile == card.c && p.bytesDone > card.dataA.size() + card.dataB.size()) {
            removed = QFile::remove(card.c) && QFile::remove(card.b);
        }
    };
    const TransferResult result = transfer(Mode::Move, {card.a, card.c, card.b}, dest, progress);
    QVERIFY(removed);
    // Only the picture that had not been opened yet is missing. The movie was open, and a deleted
    // file can be read to its end through an open descriptor. That its original is already gone
    // when the move wants to delete it is no failure.
    QCOMPARE(problems(result), QList{TransferProblem::SourceMissing});
    QCOMPARE(result.failures.first().source, card.b);
    // What was read before the name went is complete.
    QCOMPARE(contents(dest + "MVI_0003.MOV"), card.dataC);
    QCOMPARE(contents(dest + "IMG_0001.JPG"), card.dataA);
    QVERIFY(temporaries(dest).isEmpty());
}

void TestTransferEngine::sourceChangedIsNotDeleted_data()
{
    QTest::addColumn<bool>("keepSizeAndTime");
    QTest::addRow("new contents and time") << false;
    // An editor that restores the time, with the same size: only the change time tells.
    QTest::addRow("same size and time") << true;
}

void TestTransferEngine::sourceChangedIsNotDeleted()
{
    QFETCH(bool, keepSizeAndTime);
    Card card;
    const auto archive = otherFilesystem();
    if (!archive)
        QSKIP("no second filesystem at /dev/shm");
    const QString dest = archive->path() + u'/';
    // Either 300,000 other bytes, the same length as before, or 4,000, which the size alone gives
    // away.
    const QByteArray newer = keepSizeAndTime ? pattern(card.dataA.size(), 99) : pattern(4000, 99);
    bool changed = false;
    const auto progress = [&](const TransferProgress& p) {
        // After the file is copied and before the original would be removed.
        if (!changed && p.filesDone == 1) {
            QThread::msleep(20); // a change time that differs even on coarse clocks
            // Writes into the existing file, so its inode stays the same. The expected problem is
            // therefore SourceChanged and not SourceReplaced.
            QFile file(card.a);
            changed = file.open(QIODevice::WriteOnly) && file.write(newer) == newer.size();
            // Closing writes out what is still buffered and would set the modification time anew,
            // so the time is put back only afterwards. Setting it moves the change time, which a
            // program cannot choose.
            file.close();
            changed = changed && setMtime(card.a, keepSizeAndTime ? CardTime : CardTime.addDays(1));
        }
    };
    const TransferResult result = transfer(Mode::Move, {card.a, card.b}, dest, progress);
    QVERIFY(changed);
    // The copy holds the old picture and the card the new one; deleting the original would lose
    // the new bytes. The second picture was left alone and is moved as usual.
    QCOMPARE(problems(result), QList{TransferProblem::SourceChanged});
    QCOMPARE(contents(card.a), newer);
    QCOMPARE(contents(dest + "IMG_0001.JPG"), card.dataA);
    QVERIFY(!exists(card.b));
}

void TestTransferEngine::cardChangedUnderTheTransfer_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("sameFilesystem"); // a move is then a rename
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("afterStart");
    // The second value tells when the change happens: false before the engine is built, true from
    // the progress callback, once the first file is done.
    const struct
    {
        Change change;
        bool afterStart;
        const char* name;
    } changes[] = {{Change::FolderBecomesLink, false, "folder becomes a link"},
                   {Change::FileReplaced, false, "file replaced"},
                   {Change::FileReplaced, true, "file replaced after START"},
                   {Change::FileBecomesLink, false, "file becomes a link"},
                   {Change::FileBecomesFifo, true, "file becomes a FIFO after START"}};
    // Five changes, two modes and two kinds of target give 20 rows.
    for (const auto& c : changes) {
        for (const Mode mode : {Mode::Copy, Mode::Move}) {
            for (const bool same : {false, true}) {
                QTest::addRow("%s, %s, %s", c.name, mode == Mode::Copy ? "copy" : "move",
                              same ? "same file system" : "other file system")
                    << mode << same << c.change << c.afterStart;
            }
        }
    }
}

void TestTransferEngine::cardChangedUnderTheTransfer()
{
#ifdef Q_OS_WIN
    QSKIP("Linux only (links and FIFOs)");
#else
    QFETCH(Mode, mode);
    QFETCH(bool, sameFilesystem);
    QFETCH(Change, change);
    QFETCH(bool, afterStart);
    Card card;
    TestDir elsewhere;
    const auto other = sameFilesystem ? nullptr : otherFilesystem();
    if (!sameFilesystem && !other)
        QSKIP("no second filesystem at /dev/shm");
    TestDir sameArchive;
    const QString dest = (sameFilesystem ? sameArchive.path() : other->path()) + u'/';
    const QStringList sources = card.all();
    // Taken before anything is changed and in the order of the sources. This stands for what the
    // search found, and the engine compares the files under the paths with it.
    QList<FileIdentity> listed;
    for (const QString& path : sources)
        listed.append(listedIdentity(path));

    // What is under the card's paths afterwards, and what was found there.
    const QByteArray foreign = pattern(7000, 77);
    QStringList replaced;
    const QString aside = card.b + ".found";
    std::unique_ptr<FifoWriter> writer;
    // A failing check in here leaves only the lambda. replaced is set last in each case, so it
    // names the paths only when the change was made.
    const auto makeChange = [&] {
        switch (change) {
        case Change::FolderBecomesLink: {
            // The whole folder is set aside and a link takes its name. The paths of both pictures
            // then lead through the link to foreign files, though the last part of each path is an
            // ordinary file. The movie in the other folder is not touched.
            const QString folder = card.dir.file("DCIM/100CANON");
            QVERIFY(elsewhere.createFile("IMG_0001.JPG", foreign) &&
                    elsewhere.createFile("IMG_0002.JPG", foreign));
            QVERIFY(QDir().rename(folder, folder + ".found"));
            QVERIFY(QFile::link(elsewhere.path(), folder));
            replaced = QStringList{card.a, card.b};
            break;
        }
        case Change::FileReplaced:
            // Renamed and not deleted, so that its inode stays in use. A filesystem may give the
            // number of a deleted file to the next new one, and the foreign file could then have
            // the listed identity.
            QVERIFY(QDir().rename(card.b, aside));
            QVERIFY(writeFile(card.b, foreign));
            replaced = QStringList{card.b};
            break;
        case Change::FileBecomesLink:
            QVERIFY(elsewhere.createFile("IMG_0002.JPG", foreign));
            QVERIFY(QDir().rename(card.b, aside));
            QVERIFY(QFile::link(elsewhere.file("IMG_0002.JPG"), card.b));
            replaced = QStringList{card.b};
            break;
        case Change::FileBecomesFifo:
            QVERIFY(QDir().rename(card.b, aside));
            QVERIFY(::mkfifo(FileNames::encode(card.b).constData(), 0644) == 0);
            // Started only after the FIFO exists, as its 5 seconds run from here.
            writer = std::make_unique<FifoWriter>(FileNames::encode(card.b));
            replaced = QStringList{card.b};
            break;
        }
    };
    if (!afterStart)
        makeChange();
    bool changed = !afterStart;
    TransferEngine engine(mode, sources, dest);
    // Has to be set before run, which needs the identities to tell a replaced file from the listed
    // one.
    engine.setListedIdentities(listed);
    engine.setProgressCallback([&](const TransferProgress& p) {
        // The first file is finished and the second not yet begun, so the change falls between the
        // start and the opening of the second picture.
        if (!changed && p.currentFile == card.a && p.filesDone == 1) {
            changed = true;
            makeChange();
        }
    });
    const TransferResult result = engine.run();
    QVERIFY(changed);
    // Stops and joins the helper thread before anything else is checked. stop returns true when
    // the 5 seconds ran out, which happens if the engine blocks in its open.
    QVERIFY2(!writer || !writer->stop(), "the engine waited in the open of a FIFO");

    QStringList failed;
    for (const TransferFailure& failure : result.failures) {
        QCOMPARE(failure.problem, TransferProblem::SourceReplaced);
        failed.append(failure.source);
    }
    QCOMPARE(failed, replaced);
    // The folder change hits two pictures and leaves 1 of 3; the other changes hit one and leave
    // 2.
    QCOMPARE(result.transferred, 3 - replaced.size());
    // What is there now stays where it is, as it is; what was found stays too.
    for (const QString& path : replaced) {
        const QString name = QFileInfo(path).fileName();
        QVERIFY2(!exists(dest + name), qPrintable(name));
        if (change == Change::FileBecomesFifo) {
            // Reading a FIFO could wait for a writer, so only its type is checked, with lstat on
            // the name itself.
            struct stat st;
            QVERIFY(::lstat(FileNames::encode(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        } else {
            QCOMPARE(contents(path), foreign);
        }
    }
    // Here both pictures were carried off with their folder. In the other cases only the second
    // was set aside, and the first was transferred normally, so a move has deleted its original.
    if (change == Change::FolderBecomesLink) {
        QCOMPARE(contents(card.dir.file("DCIM/100CANON.found/IMG_0001.JPG")), card.dataA);
        QCOMPARE(contents(card.dir.file("DCIM/100CANON.found/IMG_0002.JPG")), card.dataB);
    } else {
        QCOMPARE(contents(aside), card.dataB);
        QCOMPARE(contents(dest + "IMG_0001.JPG"), card.dataA);
        QCOMPARE(exists(card.a), mode == Mode::Copy);
    }
    QCOMPARE(contents(dest + "MVI_0003.MOV"), card.dataC);
    QVERIFY(temporaries(dest).isEmpty());
#endif
}

void TestTransferEngine::namesThatAreNotUtf8()
{
    TestDir card;
    // The bytes 0xFC, 0xDF and 0x81 do not form valid UTF-8 here. decode has to keep them in the
    // QString in such a way that encode gives the same bytes back; otherwise the engine would look
    // for a name that is not on the disk.
    const QString folder = FileNames::decode(QFile::encodeName(card.path()) + "/M\xfcnchen");
    // The literal is split because a hex escape takes as many hex digits as follow. Without the
    // break the e would be read as part of the escape for 0xDF.
    const QString name = FileNames::decode(QByteArray("Gr\xfc\xdf"
                                                      "e_\x81.JPG"));
    QVERIFY(::mkdir(FileNames::encode(folder).constData(), 0755) == 0);
    const QString source = folder + u'/' + name;
    QVERIFY(writeFile(source, "bytes"));
    TestDir archive;
    const QString dest = FileNames::decode(QFile::encodeName(archive.path()) + "/Ausfl\xfcge/");
    const TransferResult result = transfer(Mode::Move, {source}, dest);
    QVERIFY(result.failures.isEmpty());
    struct stat st;
    // Asks the system with the encoded bytes themselves; 5 is the length of the contents written
    // above. The target folder has such a byte in its name as well and had to be created by the
    // engine.
    QVERIFY(::stat(FileNames::encode(dest + name).constData(), &st) == 0 && st.st_size == 5);
    QVERIFY(!exists(source));
}

void TestTransferEngine::targetFolderCannotBeCreated()
{
    Card card;
    TestDir archive;
    // A file has the name that is needed as a folder, so the path below it cannot be made.
    QVERIFY(archive.createFile(QStringLiteral("Bilder"), "a file, not a folder"));
    const TransferResult result = transfer(Mode::Move, card.all(), archive.file("Bilder/2011-01-22/"));
    // The folder fails once, but each of the three files is reported, and a move must not have
    // touched any original.
    QCOMPARE(problems(result), QList<TransferProblem>(3, TransferProblem::DestinationFolder));
    for (const QString& source : card.all())
        QVERIFY(exists(source));
}

void TestTransferEngine::progressReachesTheEnd_data()
{
    QTest::addColumn<bool>("verify");
    QTest::addRow("checked copies") << true;
    QTest::addRow("unchecked copies") << false;
}

void TestTransferEngine::progressReachesTheEnd()
{
    QFETCH(bool, verify);
    Card card;
    TestDir archive;
    TransferProgress last;
    int calls = 0;
    QStringList checked;
    const auto progress = [&](const TransferProgress& p) {
        // The numbers may stand still but not go back, and the bytes done may not pass the total,
        // or the window's bar would jump.
        QVERIFY(p.bytesDone >= last.bytesDone);
        QVERIFY(p.bytesDone <= p.bytesTotal);
        QVERIFY(p.filesDone >= last.filesDone);
        // Notes each file once, in the order in which its check begins.
        if (p.checking && !checked.contains(p.currentFile))
            checked.append(p.currentFile);
        last = p;
        ++calls;
    };
    transfer(Mode::Copy, card.all(), archive.path(), progress, nullptr, verify);
    // More than one report per file on average, so there are also reports within a file.
    QVERIFY(calls > 3);
    QCOMPARE(last.filesDone, 3);
    QCOMPARE(last.filesTotal, 3);
    // Reading a copy back counts like writing it, so the time left stays honest.
    const qint64 bytes = card.dataA.size() + card.dataB.size() + card.dataC.size();
    // The files have 300,000 + 5,000 + 3,145,728 = 3,450,728 bytes. With checking the total is
    // 6,901,456, as each byte is written once and read back once.
    QCOMPARE(last.bytesTotal, verify ? 2 * bytes : bytes);
    QCOMPARE(last.bytesDone, last.bytesTotal);
    // What the window shows: the files' own bytes, read once, checked or not.
    QCOMPARE(last.bytesOfFiles, bytes);
    QCOMPARE(last.bytesRead, bytes);
    QVERIFY(!last.checking);
    // Without checking no report may claim that a file is being checked; with it all three are, in
    // the order of the sources.
    QCOMPARE(checked, verify ? card.all() : QStringList());
}

void TestTransferEngine::cancelInTheMiddleOfALargeFile_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("plainCopy");
    QTest::addRow("copy") << Mode::Copy << false;
    QTest::addRow("copy by read/write") << Mode::Copy << true;
    QTest::addRow("move across devices") << Mode::Move << false;
}

void TestTransferEngine::cancelInTheMiddleOfALargeFile()
{
    QFETCH(Mode, mode);
    QFETCH(bool, plainCopy);
    TestDir card;
    const QByteArray small = pattern(1000, 5), large = pattern(24 << 20, 6);
    QVERIFY(card.createFile(QStringLiteral("a.jpg"), small));
    QVERIFY(card.createFile(QStringLiteral("b.mov"), large));
    QVERIFY(card.createFile(QStringLiteral("c.jpg"), small));
    // A move must go to another filesystem, as a rename has no middle to cancel in. For a copy any
    // folder will do.
    std::unique_ptr<QTemporaryDir> archive =
        mode == Mode::Move ? otherFilesystem() : std::make_unique<TestDir>();
    if (!archive)
        QSKIP("no second filesystem at /dev/shm");
    const QString dest = archive->path() + u'/';
    // The kernel's copy is refused from its first call on, which leaves the engine its loop of
    // reads and writes.
    if (plainCopy)
        FileSystemCalls::failCall(Call::CopyFileRange, 1, EXDEV, -1);
    std::atomic<bool> cancel{false};
    const auto progress = [&](const TransferProgress& p) {
        // 1,000 bytes plus 4 MiB is 4,195,304, well inside the 24 MiB of the second file. The flag
        // is set from the callback and has to be noticed before that file is complete.
        if (p.bytesDone > small.size() + (4 << 20))
            cancel = true;
    };
    const TransferResult result =
        transfer(mode, {card.file("a.jpg"), card.file("b.mov"), card.file("c.jpg")}, dest, progress, &cancel);

    QVERIFY(result.cancelled);
    // The file that was cut off and the one that had not begun. The partial copy leaves nothing
    // behind, neither under its own name nor as a temporary.
    QCOMPARE(problems(result), QList<TransferProblem>(2, TransferProblem::Cancelled));
    QCOMPARE(contents(dest + "a.jpg"), small);
    QCOMPARE(entries(dest), QStringList{"a.jpg"});
    // The first file was complete before the cancel, so the cancelled move still finishes it and
    // deletes its original.
    QCOMPARE(exists(card.file("a.jpg")), mode == Mode::Copy);
    QCOMPARE(contents(card.file("b.mov")), large);
    QCOMPARE(contents(card.file("c.jpg")), small);
}

void TestTransferEngine::injectedFaults_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("plainCopy");
    QTest::addColumn<TransferProblem>("problem");

    // The middle file (3 MiB) of three meets the fault at the nth call of the
    // kind counted from its start; a move goes to another filesystem, so it
    // copies. No part of it may show under its name.
    QTest::addRow("disk full mid-file, read/write")
        << Mode::Copy << Call::Write << 2 << ENOSPC << true << TransferProblem::DestinationFull;
    QTest::addRow("disk full mid-file, move")
        << Mode::Move << Call::Write << 2 << ENOSPC << false << TransferProblem::DestinationFull;
    QTest::addRow("disk full, kernel copy")
        << Mode::Copy << Call::CopyFileRange << 1 << ENOSPC << false << TransferProblem::DestinationFull;
    // The third write is the last one of 3 MiB only if a write takes 1 MiB. Whoever changes the
    // size of the chunks has to look at the call numbers in this table again.
    QTest::addRow("quota at the last write")
        << Mode::Copy << Call::Write << 3 << EDQUOT << true << TransferProblem::DestinationFull;
    // The second fsync after the movie has begun: the group's sync is made to fail as well, then
    // the files are asked one by one, first the picture before the movie and then the movie.
    QTest::addRow("fsync fails") << Mode::Copy << Call::Fsync << 2 << EIO << false
                                 << TransferProblem::WriteFailed;
    QTest::addRow("fsync fails on move")
        << Mode::Move << Call::Fsync << 2 << EIO << false << TransferProblem::WriteFailed;
    // Closes from c on: the two originals read, then the copies b and c.
    QTest::addRow("write error shows at close")
        << Mode::Move << Call::Close << 4 << EIO << false << TransferProblem::WriteFailed;
    QTest::addRow("card pulled mid-file")
        << Mode::Move << Call::Read << 2 << ENOTCONN << true << TransferProblem::SourceUnreadable;
    // One kernel call both reads the source and writes the target, so EIO does not tell which side
    // failed. The problem is therefore Other, while a failing read is told as SourceUnreadable.
    QTest::addRow("card read error, kernel copy")
        << Mode::Copy << Call::CopyFileRange << 1 << EIO << false << TransferProblem::Other;
    // The first open after the movie has begun is the original, the second, used in the next row,
    // the new file in the archive.
    QTest::addRow("source gone at open")
        << Mode::Move << Call::Open << 1 << ENOENT << false << TransferProblem::SourceMissing;
    QTest::addRow("no permission to create")
        << Mode::Copy << Call::Open << 2 << EACCES << false << TransferProblem::NoPermission;
    QTest::addRow("modification time refused")
        << Mode::Move << Call::Futimens << 1 << EPERM << false << TransferProblem::NoPermission;
    // The renames come after the copying: the picture before the movie gets its name first, so the
    // movie's is the second rename counted from the movie's start.
    QTest::addRow("name refused") << Mode::Move << Call::Rename << 2 << EILSEQ << false
                                  << TransferProblem::NameNotAllowed;
    QTest::addRow("name too long") << Mode::Copy << Call::Rename << 2 << ENAMETOOLONG << false
                                   << TransferProblem::NameNotAllowed;
    QTest::addRow("too large for FAT32")
        << Mode::Copy << Call::Write << 1 << EFBIG << true << TransferProblem::FileTooLarge;
}

void TestTransferEngine::injectedFaults()
{
    QFETCH(Mode, mode);
    QFETCH(Call, call);
    QFETCH(int, nth);
    QFETCH(int, error);
    QFETCH(bool, plainCopy);
    QFETCH(TransferProblem, problem);

    // The movie is transferred between the two pictures. One of them is thus ahead of the fault
    // and one behind it, and neither may suffer from it.
    Card card;
    std::unique_ptr<QTemporaryDir> archive =
        mode == Mode::Move ? otherFilesystem() : std::make_unique<TestDir>();
    if (!archive)
        QSKIP("no second filesystem at /dev/shm");
    const QString dest = archive->path() + u'/';
    if (plainCopy)
        FileSystemCalls::failCall(Call::CopyFileRange, 1, EXDEV, -1);
    // A write error makes the group's filesystem sync fail too; then each
    // file is asked by itself, and only the one that failed may be reported.
    if (call == Call::Fsync)
        FileSystemCalls::failCall(Call::Syncfs, 1, error, -1);
    bool armed = false;
    const auto arm = [&](const TransferProgress& p) {
        // The first report that names the movie. It has to come before the engine opens it, since
        // one row lets that very open fail.
        if (!armed && p.currentFile == card.c) {
            // Turns the number counted from here into one counted from the start. If two writes
            // were made before, a 2 in the table arms the fourth write.
            FileSystemCalls::failCall(call, FileSystemCalls::callCount(call) + nth, error);
            armed = true;
        }
    };

    // The kernel's own copy is taken only where no check follows.
    const bool verify = call != Call::CopyFileRange;
    const TransferResult result = transfer(mode, {card.b, card.c, card.a}, dest, arm, nullptr, verify);

    QVERIFY(armed);
    // Exactly one failure, for the movie, with the injected error number handed on unchanged.
    QCOMPARE(problems(result), QList{problem});
    QCOMPARE(result.failures.first().source, card.c);
    QCOMPARE(result.failures.first().error, error);
    QVERIFY(!exists(dest + "MVI_0003.MOV"));
    QCOMPARE(contents(card.c), card.dataC);
    // The temporary has to be removed whichever step failed; the names in the folder are printed
    // if one is left.
    QVERIFY2(temporaries(dest).isEmpty(), qPrintable(entries(dest).join(u' ')));
    QCOMPARE(contents(dest + "IMG_0002.JPG"), card.dataB);
    QCOMPARE(contents(dest + "IMG_0001.JPG"), card.dataA);
    // The pictures around the movie are finished in full: after a move their originals are gone.
    QCOMPARE(exists(card.a), mode == Mode::Copy);
    QCOMPARE(exists(card.b), mode == Mode::Copy);
}

void TestTransferEngine::originalThatCannotBeDeletedStays()
{
    Card card;
    const auto archive = otherFilesystem();
    if (!archive)
        QSKIP("no second filesystem at /dev/shm");
    // Each attempt to delete fails, as on a card that cannot be written. The target is another
    // filesystem because a rename would have no original to delete.
    FileSystemCalls::failCall(Call::Unlink, 1, EROFS, -1);
    const TransferResult result = transfer(Mode::Move, {card.a}, archive->path());
    // The copy is complete and stays in the archive, but the move is not reported as done, as the
    // picture is now in both places.
    QCOMPARE(problems(result), QList{TransferProblem::OriginalKept});
    QCOMPARE(result.failures.first().error, EROFS);
    QCOMPARE(contents(card.a), card.dataA);
    QCOMPARE(contents(archive->path() + "/IMG_0001.JPG"), card.dataA);
}

// The progress callback runs the window's code; an error there ends the
// transfer like a cancel and is passed on, with no half copy left behind.
void TestTransferEngine::errorOfTheWatcherLeavesNoTemporaries()
{
    Card card;
    const auto archive = otherFilesystem();
    if (!archive)
        QSKIP("no second filesystem at /dev/shm");
    const QString dest = archive->path() + u'/';
    const auto progress = [&](const TransferProgress& p) {
        // The pictures come first with 305,000 bytes together, so the error is thrown once the
        // movie is under way and has a temporary file.
        if (p.currentFile == card.c && p.bytesDone > card.dataA.size() + card.dataB.size())
            throw std::runtime_error("Kartenleser getrennt");
    };
    // The caller gets the exception itself and no TransferResult, so what follows can only be
    // checked on the disk.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, transfer(Mode::Move, card.all(), dest, progress));
    QVERIFY2(temporaries(dest).isEmpty(), qPrintable(entries(dest).join(u' ')));
    QCOMPARE(contents(card.c), card.dataC);
    QVERIFY(!exists(dest + "MVI_0003.MOV"));
    // What was finished before stays finished: in the archive, or still on the card.
    for (const QString& source : {card.a, card.b}) {
        const QString copy = dest + QFileInfo(source).fileName();
        // Exactly one of the two may exist. Neither would be a lost picture; both would be a copy
        // whose original the move had not dealt with.
        QVERIFY(exists(copy) != exists(source));
    }
}

void TestTransferEngine::withoutNoReplaceNeverTwoNames_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("sameFilesystem");
    QTest::addRow("copy") << Mode::Copy << false;
    QTest::addRow("move by rename") << Mode::Move << true;
}

// Where a rename cannot refuse to replace (ntfs-3g, network shares), a new
// name is linked and the old one removed. When that removal fails, the file
// must not end up under both names, nor be reported as moved.
void TestTransferEngine::withoutNoReplaceNeverTwoNames()
{
    QFETCH(Mode, mode);
    QFETCH(bool, sameFilesystem);
    Card card;
    const QString dest =
        sameFilesystem ? card.dir.file(QStringLiteral("Archiv/")) : card.dir.path() + "-archiv/";
    // The folder may lie beside the card, where no TestDir removes it.
    const auto removeDest = qScopeGuard([&] { QDir(dest).removeRecursively(); });
    // EINVAL is the answer of a filesystem that does not know the flag against replacing. It is
    // given to each rename, so the engine has to take the way over a link.
    FileSystemCalls::failCall(Call::Rename, 1, EINVAL, -1);
    // Counted from the calls made so far: the second deletion from here fails, and only that one.
    // Taking the new name back afterwards can therefore succeed.
    FileSystemCalls::failCall(Call::Unlink, FileSystemCalls::callCount(Call::Unlink) + 2, EACCES, 1);

    const TransferResult result = transfer(mode, {card.a}, dest);

    QCOMPARE(problems(result), QList{TransferProblem::NoPermission});
    // The picture is on the card in full and the archive is empty, so neither the linked name nor
    // a temporary is left.
    QCOMPARE(result.transferred, 0);
    QCOMPARE(contents(card.a), card.dataA);
    QCOMPARE(entries(dest), QStringList{});
}

void TestTransferEngine::fallsBackToReadWrite_data()
{
    // Four answers by which a kernel or a filesystem says that it cannot copy this way. They are
    // no failures of the transfer and must not reach the user.
    QTest::addColumn<int>("error");
    QTest::addRow("EXDEV") << EXDEV;
    QTest::addRow("ENOSYS") << ENOSYS;
    QTest::addRow("EOPNOTSUPP") << EOPNOTSUPP;
    QTest::addRow("EINVAL") << EINVAL;
}

void TestTransferEngine::fallsBackToReadWrite()
{
    QFETCH(int, error);
    Card card;
    TestDir archive;
    // The kernel copy gives up after the first chunk of the large file.
    FileSystemCalls::failCall(Call::CopyFileRange, 4, error, -1);
    // Unchecked: a checked copy never takes the kernel's copy.
    const TransferResult result = transfer(Mode::Copy, card.all(), archive.path(), {}, nullptr, false);
    // If the two pictures take one call each, the movie's first chunk is the third call and the
    // fault meets its second chunk. The engine changes its method in the middle of a file.
    QVERIFY(result.failures.isEmpty());
    QVERIFY(FileSystemCalls::callCount(Call::Read) > 0);
    // The reads have to go on exactly where the kernel stopped. Starting again at the front or at
    // a wrong place would double or drop a chunk.
    QCOMPARE(contents(archive.file("MVI_0003.MOV")), card.dataC);
    QCOMPARE(contents(archive.file("IMG_0001.JPG")), card.dataA);
}

// --- Real filesystems --------------------------------------------------------

void TestTransferEngine::realFullDestination_data()
{
    transfersFlatIntoNewFolder_data();
}

void TestTransferEngine::realFullDestination()
{
    QFETCH(Mode, mode);
    REQUIRE_PRIVATE_MOUNTS();
    Card card; // 300 KB, 5 KB, 3 MiB
    TestDir mountPoint;
    // 1 MiB has room for 300,000 bytes but not for the 3,145,728 of the movie. mountPoint is
    // declared first, so the mount goes before the folder it covers.
    Mount tmpfs("tmpfs", mountPoint.path(), "tmpfs", 0, "size=1m");
    REQUIRE_MOUNT(tmpfs);
    const QString dest = mountPoint.path() + QStringLiteral("/2011-01-22/");
    QVERIFY(QDir().mkpath(dest));
    // The small picture comes after the movie. It fits only if the engine has given back the space
    // of the partial movie, so this also checks the cleaning up.
    const TransferResult result = transfer(mode, {card.a, card.c, card.b}, dest);
    QCOMPARE(problems(result), QList{TransferProblem::DestinationFull});
    QCOMPARE(result.failures.first().source, card.c);
    QVERIFY(!exists(dest + "MVI_0003.MOV"));
    QCOMPARE(contents(card.c), card.dataC);
    QCOMPARE(contents(dest + "IMG_0001.JPG"), card.dataA);
    QCOMPARE(contents(dest + "IMG_0002.JPG"), card.dataB);
    QVERIFY(temporaries(dest).isEmpty());
    QCOMPARE(exists(card.a), mode == Mode::Copy);
}

void TestTransferEngine::realReadOnlyDestination()
{
    REQUIRE_PRIVATE_MOUNTS();
    Card card;
    TestDir mountPoint;
    Mount tmpfs("tmpfs", mountPoint.path(), "tmpfs", 0, "size=4m");
    REQUIRE_MOUNT(tmpfs);
    // Has to be made while the filesystem can still be written; the first transfer needs a folder
    // that exists.
    QVERIFY(QDir().mkpath(mountPoint.file("Bilder")));
    QVERIFY(tmpfs.remountReadOnly());
    // The underscore keeps the variable from hiding the helper exists. The folder is there, so
    // each file fails when its copy is to be created.
    const TransferResult exists_ = transfer(Mode::Move, {card.a, card.b}, mountPoint.file("Bilder"));
    QCOMPARE(problems(exists_), QList<TransferProblem>(2, TransferProblem::NoPermission));
    // Here the folder itself cannot be made, which is another problem to the user than a file that
    // cannot be written.
    const TransferResult missing = transfer(Mode::Move, {card.a, card.b}, mountPoint.file("Bilder/neu/"));
    QCOMPARE(problems(missing), QList<TransferProblem>(2, TransferProblem::DestinationFolder));
    QCOMPARE(contents(card.a), card.dataA);
    QCOMPARE(contents(card.b), card.dataB);
}

void TestTransferEngine::realReadOnlyCardMove()
{
    REQUIRE_PRIVATE_MOUNTS();
    TestDir mountPoint;
    Mount tmpfs("tmpfs", mountPoint.path(), "tmpfs", 0, "size=4m");
    REQUIRE_MOUNT(tmpfs);
    const QByteArray data = pattern(100'000, 7);
    {
        // The inner block closes the file before the remount. The kernel refuses to make a
        // filesystem read-only while a file on it is open for writing.
        QFile f(mountPoint.file("IMG_0001.JPG"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QVERIFY(tmpfs.remountReadOnly()); // a card with its lock switch on
    TestDir archive;
    const TransferResult result = transfer(Mode::Move, {mountPoint.file("IMG_0001.JPG")}, archive.path());
    // Reading works and the archive can be written, so the copy succeeds; only the deletion fails,
    // with the real EROFS that another test injects.
    QCOMPARE(problems(result), QList{TransferProblem::OriginalKept});
    QCOMPARE(result.failures.first().error, EROFS);
    QCOMPARE(contents(archive.file("IMG_0001.JPG")), data);
    QCOMPARE(contents(mountPoint.file("IMG_0001.JPG")), data);
}

void TestTransferEngine::realBindMountIsTheSameFile_data()
{
    transfersFlatIntoNewFolder_data();
}

void TestTransferEngine::realBindMountIsTheSameFile()
{
    QFETCH(Mode, mode);
    REQUIRE_PRIVATE_MOUNTS();
    Card card;
    TestDir other;
    // Shows the picture folder a second time under another path. A bind mount takes no filesystem
    // type, hence the null pointer.
    Mount bind(QFile::encodeName(card.dir.file("DCIM/100CANON")).constData(), other.path(), nullptr, MS_BIND,
               nullptr);
    REQUIRE_MOUNT(bind);
    const TransferResult result = transfer(mode, {card.a, card.b}, other.path());
    // The paths differ, but device and inode are the same. An engine that compared paths only
    // would find the same bytes at the target and delete the original in a move, and with it the
    // only file.
    QCOMPARE(problems(result), QList<TransferProblem>(2, TransferProblem::SameFile));
    QCOMPARE(contents(card.a), card.dataA);
    QCOMPARE(contents(card.b), card.dataB);
    QVERIFY(temporaries(other.path()).isEmpty());
}

void TestTransferEngine::realMoveAcrossFilesystems_data()
{
    QTest::addColumn<bool>("fromMemory");
    QTest::addRow("memory to disk") << true;
    QTest::addRow("disk to memory") << false;
}

void TestTransferEngine::realMoveAcrossFilesystems()
{
    QFETCH(bool, fromMemory);
    REQUIRE_PRIVATE_MOUNTS();
    TestDir memoryPoint;
    // Enough for all five files in either direction: 5,242,880 + 80,008 = 5,322,888 bytes.
    Mount tmpfs("tmpfs", memoryPoint.path(), "tmpfs", 0, "size=16m");
    REQUIRE_MOUNT(tmpfs);
    TestDir disk;
    const QString from = fromMemory ? memoryPoint.path() : disk.path();
    const QString to = (fromMemory ? disk.path() : memoryPoint.path()) + QStringLiteral("/2011-01-22/");
    QStringList sources;
    QList<QByteArray> data;
    for (int i = 0; i < 5; ++i) {
        // The third file has 5 MiB, the others 20,000 to 20,004 bytes, each with its own pattern
        // number. A mix-up between files would show in length and contents.
        data.append(pattern(i == 2 ? (5 << 20) : 20'000 + i, quint32(20 + i)));
        const QString path = from + QStringLiteral("/IMG_%1.JPG").arg(i);
        QVERIFY(writeFile(path, data.last()));
        QVERIFY(setMtime(path, CardTime.addSecs(i)));
        sources.append(path);
    }
    const TransferResult result = transfer(Mode::Move, sources, to);
    QVERIFY(result.failures.isEmpty());
    QCOMPARE(result.transferred, 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(contents(to + QStringLiteral("IMG_%1.JPG").arg(i)), data[i]);
        QCOMPARE(mtimeOf(to + QStringLiteral("IMG_%1.JPG").arg(i)), CardTime.addSecs(i));
        QVERIFY(!exists(sources[i]));
    }
    QVERIFY(temporaries(to).isEmpty());
}

void TestTransferEngine::folderSyncFailureIsNoTransfer_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("nth");
    // One file: its own sync, then the folder's, then the new folder's entry in its parent.
    for (const Mode mode : {Mode::Copy, Mode::Move}) {
        const char* name = mode == Mode::Copy ? "copy" : "move";
        // The first sync, that of the copy itself, succeeds in both rows, so the error comes after
        // the file's bytes are on the disk.
        QTest::addRow("%s, the folder", name) << mode << 2;
        QTest::addRow("%s, the new folder in its parent", name) << mode << 3;
    }
}

// A disk that fails while its folder is synced may keep none of the copies:
// they are not transferred, and the originals stay.
void TestTransferEngine::folderSyncFailureIsNoTransfer()
{
    QFETCH(Mode, mode);
    QFETCH(int, nth);
    Card card;
    // On another filesystem, so that a move copies.
    const auto archive = otherFilesystem();
    if (!archive)
        QSKIP("no second filesystem (/dev/shm) here");
    // The folder is new, so its name has to be made durable in the parent too. Without that there
    // would be no third sync to fail.
    const QString dest = archive->path() + QStringLiteral("/2011-01-22/");
    FileSystemCalls::failCall(Call::Fsync, nth, EIO);

    const TransferResult result = transfer(mode, {card.a}, dest);

    QCOMPARE(problems(result), QList{TransferProblem::WriteFailed});
    // The bytes were copied, but as long as the name is not on the disk a power failure could take
    // the file away. A move that deleted the original now might lose the picture.
    QCOMPARE(result.transferred, 0);
    QCOMPARE(contents(card.a), card.dataA);
    // One line per file, with the path, the problem and the system's reason, ended by a line
    // break. The text is the same for copy and move.
    QCOMPARE(TransferReport::failureMessage(result.failures, mode == Mode::Move).details,
             card.a + QStringLiteral(": Schreibfehler im Ziel (Ein-/Ausgabefehler)\n"));
}

// A move by rename counts once the archive folder holds the new names on its
// disk; where that sync fails, the files go back to the card.
void TestTransferEngine::renameWithoutFolderSyncGoesBack()
{
    Card card;
    TestDir archive;
    // A rename writes no file contents, so the first sync of this move is already that of the
    // archive folder.
    FileSystemCalls::failCall(Call::Fsync, 1, EIO);

    const TransferResult result = transfer(Mode::Move, card.all(), archive.path());

    // One failed sync covers the names of all three files, so all three are taken back, and the
    // archive is as empty as before.
    QCOMPARE(problems(result), QList<TransferProblem>(3, TransferProblem::WriteFailed));
    QCOMPARE(result.transferred, 0);
    QCOMPARE(entries(archive.path()), QStringList());
    QCOMPARE(contents(card.a), card.dataA);
    QCOMPARE(contents(card.b), card.dataB);
    QCOMPARE(contents(card.c), card.dataC);
}

void TestTransferEngine::writeErrorIsNeverDurable_data()
{
    // Size is given per file. The number of failing files depends on whether the error can be tied
    // to one copy.
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<int>("failing"); // how many of the three files fail

    // Three copies of 24 MiB wait for more than 64 MiB: the oldest is waited
    // for, and its error is told then only.
    QTest::addRow("write-back waited for, verification off") << Call::WriteBack << (24 << 20) << false << 1;
    QTest::addRow("write-back waited for, verification on") << Call::WriteBack << (24 << 20) << true << 1;
    // The group's sync fails, and no file says it was its own.
    QTest::addRow("group sync fails, no file tells") << Call::Syncfs << 100'000 << true << 3;
}

// A write error is never lost on its way: the copy is not transferred and
// its original stays.
void TestTransferEngine::writeErrorIsNeverDurable()
{
    QFETCH(Call, call);
    QFETCH(int, size);
    QFETCH(bool, verify);
    QFETCH(int, failing);
    TestDir card;
    // On another filesystem (tmpfs), where a move copies and one sync makes a group durable.
    const auto archive = otherFilesystem();
    if (!archive)
        QSKIP("no second filesystem (/dev/shm) here");
    QStringList sources;
    for (int i = 0; i < 3; ++i) {
        sources << card.file(QStringLiteral("IMG_000%1.JPG").arg(i));
        // Each file is filled with one letter, a, b or c. In the large rows two files make 48 MiB
        // and the third 72 MiB, which passes the 64 MiB.
        QVERIFY(card.createFile(QStringLiteral("IMG_000%1.JPG").arg(i), QByteArray(size, char('a' + i))));
    }
    // Only the first call fails. The error is thus told a single time and has to be remembered
    // until the fate of the file is decided.
    FileSystemCalls::failCall(call, 1, EIO);

    const TransferResult result = transfer(Mode::Move, sources, archive->path(), {}, nullptr, verify);

    QCOMPARE(problems(result), QList<TransferProblem>(failing, TransferProblem::WriteFailed));
    QCOMPARE(result.transferred, 3 - failing);
    for (int i = 0; i < 3; ++i) {
        const QString copy = archive->filePath(QFileInfo(sources[i]).fileName());
        // The failing files are the first ones in the list: with 1 only the oldest, with 3 all.
        // Such a file is on the card and not in the archive, the others the other way round.
        QCOMPARE(exists(sources[i]), i < failing);
        QCOMPARE(exists(copy), i >= failing);
    }
    QCOMPARE(result.failures.first().error, EIO);
    QVERIFY(temporaries(archive->path()).isEmpty());
}

// A second import removes the copies another left behind: those it can lock.
// A copy is locked until it has its name, also once it is complete.
void TestTransferEngine::temporaryLockedUntilNamed()
{
    Card card;
    TestDir archive;
    const QByteArray folder = QFile::encodeName(archive.path());
    std::atomic<bool> done{false};
    std::atomic<int> takenAsLeftBehind{0};
    // Plays the second import beside the transfer: it looks for temporaries again and again and
    // takes each one that it can lock.
    std::thread secondImport([&] {
        while (!done) {
            for (const QString& name : temporaries(archive.path())) {
                const QByteArray path = folder + '/' + QFile::encodeName(name);
                // Opens the file itself, so the lock is asked for through a descriptor of its own.
                // flock locks belong to the open file, not the process, so a thread meets the
                // engine's lock just as another program would.
                const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
                struct stat st;
                // Empty: just made, its lock a moment away.
                if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0 &&
                    ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0)
                    ++takenAsLeftBehind;
                // Closing also drops a lock that was taken, so the helper does not stand in the
                // engine's way.
                if (fd >= 0)
                    ::close(fd);
            }
            QThread::msleep(1);
        }
    });
    // The moment between the check and the name lasts.
    FileSystemCalls::delayCall(Call::Rename, std::chrono::milliseconds(200));

    const TransferResult result = transfer(Mode::Copy, card.all(), archive.path());
    // Has to be set before the join, as the helper runs until it sees it.
    done = true;
    secondImport.join();

    QCOMPARE(takenAsLeftBehind.load(), 0);
    QCOMPARE(problems(result), QList<TransferProblem>());
    QCOMPARE(contents(archive.file(QStringLiteral("MVI_0003.MOV"))), card.dataC);
}

// Where a folder takes no rename that refuses to replace, the folder's lock
// guards the look before the rename. Another program keeping it does not
// keep the transfer from its cancel.
void TestTransferEngine::folderLockSeesTheCancel()
{
    Card card;
    TestDir archive;
    const int folder =
        ::open(QFile::encodeName(archive.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Taken through a descriptor of the test's own, so the engine's attempt on the same folder
    // conflicts with it although both are in one process.
    QVERIFY(folder >= 0 && ::flock(folder, LOCK_EX) == 0);
    // Should the wait not end, the lock goes after a while, so that the test fails instead of hanging.
    std::atomic<bool> done{false};
    // Waits at most 600 times 50 ms, which is 30 seconds. Closing the descriptor releases the
    // lock, as no other one shares it.
    std::thread keeper([&] {
        for (int i = 0; i < 600 && !done; ++i)
            QThread::msleep(50);
        ::close(folder);
    });
    // Together the two faults rule out both the rename that refuses to replace and the way over a
    // link, so only the way with the folder's lock is left.
    FileSystemCalls::failCall(Call::Rename, 1, EINVAL, -1);
    FileSystemCalls::failCall(Call::Link, 1, EPERM, -1);
    std::atomic<bool> cancel{false};
    // The first check begins when a copy is written but has no name yet. The cancel is therefore
    // set before the engine waits for the lock, and the wait has to notice it.
    const auto progress = [&](const TransferProgress& p) {
        if (p.checking)
            cancel = true;
    };

    const TransferResult result = transfer(Mode::Copy, card.all(), archive.path(), progress, &cancel);
    // Lets the helper thread end at its next look instead of after the full 30 seconds.
    done = true;
    keeper.join();

    QVERIFY(result.cancelled);
    // No file got its name, so all three are cancelled, also those whose copies may have been
    // complete, and no temporary is left.
    QCOMPARE(problems(result), QList<TransferProblem>(3, TransferProblem::Cancelled));
    QCOMPARE(entries(archive.path()), QStringList());
    QCOMPARE(contents(card.a), card.dataA);
    QCOMPARE(contents(card.c), card.dataC);
}

void TestTransferEngine::emptyFoldersGo_data()
{
    QTest::addColumn<bool>("folderThere");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("captureDates");
    QTest::addColumn<QStringList>("left"); // in the archive afterwards

    // Both levels, since the list found in the archive names each folder on the way down.
    const QStringList dayThere = {QStringLiteral("2026"), QStringLiteral("2026/2026-12-14")};
    QTest::addRow("every file failed") << false << false << false << QStringList();
    QTest::addRow("cancelled before the first file") << false << true << false << QStringList();
    QTest::addRow("a folder that was there stays") << true << false << false << dayThere;
    QTest::addRow("capture dates: a day that placed nothing")
        << false << false << true
        << QStringList{QStringLiteral("2026"), QStringLiteral("2026/2026-12-15"),
                       QStringLiteral("2026/2026-12-15/IMG_0001.JPG")};
}

// A transfer leaves no empty folder it made; folders that were there, and
// folders that received files, stay.
void TestTransferEngine::emptyFoldersGo()
{
    QFETCH(bool, folderThere);
    QFETCH(bool, cancel);
    QFETCH(bool, captureDates);
    QFETCH(QStringList, left);
    Card card;
    TestDir archive;
    const QString day = archive.file(QStringLiteral("2026/2026-12-14"));
    if (folderThere)
        QVERIFY(QDir().mkpath(day));
    // This name is not on the card, so the file fails and its day folder receives nothing.
    const QString gone = card.dir.file(QStringLiteral("DCIM/100CANON/IMG_0009.JPG"));
    QStringList sources = {gone};
    // For the cancel a picture that could be copied is needed, so that only the flag keeps the
    // folder empty. With capture dates it is the one that does arrive.
    if (cancel || captureDates)
        sources << card.a;
    // Holds its value before run begins. It must outlive the engine's work, as the engine gets its
    // address.
    const std::atomic<bool> cancelled{cancel};

    TransferEngine engine(Mode::Copy, sources, day);
    engine.setCancelFlag(&cancelled);
    if (captureDates)
        engine.setFolderChooser([&](const QString& source) {
            // Sends the missing picture to the 14th and the real one to the 15th. The 14th has to
            // vanish while its parent 2026 stays, because the 15th holds a file.
            return QStringList{source == gone ? day : archive.file(QStringLiteral("2026/2026-12-15"))};
        });
    const TransferResult result = engine.run();

    QCOMPARE(result.transferred, captureDates ? 1 : 0);
    QStringList found;
    // Hidden entries are included, so a forgotten temporary would show up too, and subfolders are
    // searched to the bottom.
    QDirIterator it(archive.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(archive.path()).relativeFilePath(it.next());
    // The iterator gives no fixed order; sorted, a folder comes before what lies in it, as in the
    // expected lists.
    found.sort();
    QCOMPARE(found, left);
}

// A card pulled while the copies are read back: its originals are not
// "gone already", they are out of reach.
void TestTransferEngine::realCardPulledBeforeOriginalsGo()
{
    REQUIRE_PRIVATE_MOUNTS();
    TestDir mountPoint, archive;
    Mount tmpfs("tmpfs", mountPoint.path(), "tmpfs", 0, "size=4m");
    REQUIRE_MOUNT(tmpfs);
    // One picture directly at the top and one two folders down. After the unmounting the empty
    // mount point is still there, so the first is missing from a folder that exists, while for the
    // second the folders are missing as well.
    const QString atRoot = mountPoint.file(QStringLiteral("IMG_0001.JPG"));
    const QString inFolder = mountPoint.file(QStringLiteral("DCIM/100CANON/IMG_0002.JPG"));
    QVERIFY(QDir().mkpath(QFileInfo(inFolder).path()));
    QVERIFY(writeFile(atRoot, pattern(40'000, 7)) && writeFile(inFolder, pattern(30'000, 8)));
    bool pulled = false;
    const auto progress = [&](const TransferProgress& p) {
        // The first check means that a copy has been written and no original deleted yet.
        // MNT_DETACH takes the filesystem out of the tree even if files on it are still open.
        if (p.checking && !pulled)
            pulled = ::umount2(QFile::encodeName(mountPoint.path()).constData(), MNT_DETACH) == 0;
    };

    const TransferResult result = transfer(Mode::Move, {atRoot, inFolder}, archive.path(), progress);

    QVERIFY(pulled);
    // A file that is really gone during a move counts as moved, as in
    // sourceVanishesWhileBeingCopied. Here both originals still exist on the card, so the user has
    // to be told that they were kept.
    QCOMPARE(problems(result), (QList{TransferProblem::OriginalKept, TransferProblem::OriginalKept}));
    QCOMPARE(result.transferred, 0);
    // The reason in brackets comes from the error number and names the lost drive, not a missing
    // file.
    QCOMPARE(TransferReport::problemText(result.failures.first().problem, result.failures.first().error),
             QStringLiteral(
                 "kopiert, aber das Original konnte nicht gelöscht werden (Laufwerk nicht mehr verbunden)"));
    QCOMPARE(contents(archive.file(QStringLiteral("IMG_0001.JPG"))), pattern(40'000, 7));
}

// Nothing here opens a window, so the tests run without a display.
QTEST_GUILESS_MAIN(TestTransferEngine)
#include "test_transfer_engine.moc"
