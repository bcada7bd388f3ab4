// The transfer's promises, checked through Qt's file API and the engine's
// fault seam only, so that the same cases run on Linux and, under wine, on
// Windows, where the engine's system calls are the Win32 file API.
#include "TransferFixture.h"
#include "platform/FileNames.h"
#include "transfer/FileSystemCalls.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferReport.h"

#include <QTest>
#include <atomic>
#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace TransferFixture;
using Mode = TransferEngine::Mode;
using Call = FileSystemCalls::Call;
namespace fsc = FileSystemCalls;

Q_DECLARE_METATYPE(TransferEngine::Mode)
Q_DECLARE_METATYPE(TransferProblem)
Q_DECLARE_METATYPE(FileSystemCalls::Call)

namespace {

const QDateTime CardTime(QDate(2019, 7, 3), QTime(9, 15, 42), Qt::UTC);

// Paths as the program hands them over: with the system's separators.
QStringList native(const QStringList& paths)
{
    QStringList list;
    for (const QString& path : paths)
        list.append(QDir::toNativeSeparators(path));
    return list;
}

// A card with two camera folders and the archive beside it, in one tree.
struct Card
{
    TestDir dir;
    QString a, b, c, archive;
    QByteArray dataA = pattern(200'000, 1), dataB = pattern(4'000, 2), dataC = pattern(3 << 20, 3);

    Card()
    {
        dir.createFile(QStringLiteral("card/DCIM/100CANON/IMG_0001.JPG"), dataA, CardTime);
        dir.createFile(QStringLiteral("card/DCIM/100CANON/Straße €.JPG"), dataB, CardTime.addSecs(60));
        dir.createFile(QStringLiteral("card/DCIM/101CANON/MVI_0003.MOV"), dataC, CardTime.addSecs(120));
        a = dir.file(QStringLiteral("card/DCIM/100CANON/IMG_0001.JPG"));
        b = dir.file(QStringLiteral("card/DCIM/100CANON/Straße €.JPG"));
        c = dir.file(QStringLiteral("card/DCIM/101CANON/MVI_0003.MOV"));
        archive = dir.file(QStringLiteral("Archiv/Fotos/2019-07-03"));
    }
    QStringList all() const { return {a, b, c}; }
    QString there(const QString& source) const { return archive + u'/' + QFileInfo(source).fileName(); }
};

// A move within one drive is a rename, which never writes. Refusing the first
// renames as across drives sends that many files through the copy, as to
// another drive; the renames that name the copies come later.
void copyInsteadOfRename(int files)
{
    fsc::failCall(Call::Rename, 1, EXDEV, files);
}

// Whether the folder takes names that differ only in letter case as one.
bool foldsCase(const QString& dir)
{
    QFile probe(dir + QStringLiteral("/case-probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    const bool folds = QFile::exists(dir + QStringLiteral("/CASE-PROBE"));
    probe.remove();
    return folds;
}

} // namespace

class TestTransferRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { fsc::clearFaults(); }
    void cleanup() { fsc::clearFaults(); }

    void flatIntoNewFolder_data();
    void flatIntoNewFolder();
    void intoTwoFolders_data();
    void intoTwoFolders();
    void namesTheFolderTakesAsOne_data();
    void namesTheFolderTakesAsOne();
    void fileAlreadyThere_data();
    void fileAlreadyThere();
    void listedTwiceIsTransferredOnce();
    void neverOntoItself_data();
    void neverOntoItself();
    void folderIsNotTransferred();
    void faults_data();
    void faults();
    void damagedCopyNeverTakesItsName_data();
    void damagedCopyNeverTakesItsName();
    void leftoverTemporaries();
    void cancelLeavesNothingHalf();
    void pathsLongerThan260Characters();
#ifdef Q_OS_WIN
    void fileHeldOpenByAnotherProgram();
    void protectedOriginalStays();
    void folderNameWindowsRefuses();
#endif
};

void TestTransferRules::flatIntoNewFolder_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addRow("copy") << Mode::Copy;
    QTest::addRow("move") << Mode::Move;
}

void TestTransferRules::flatIntoNewFolder()
{
    QFETCH(Mode, mode);
    Card card;
    const TransferResult result =
        transfer(mode, native(card.all()), QDir::toNativeSeparators(card.archive) + u'/');

    QVERIFY2(result.failures.isEmpty(),
             qPrintable(TransferReport::failureMessage(result.failures, false).details));
    QCOMPARE(result.transferred, 3);
    QCOMPARE(entries(card.archive),
             QStringList({"IMG_0001.JPG", "MVI_0003.MOV", QStringLiteral("Straße €.JPG")}));
    QCOMPARE(contents(card.there(card.a)), card.dataA);
    QCOMPARE(contents(card.there(card.b)), card.dataB);
    QCOMPARE(contents(card.there(card.c)), card.dataC);
    QCOMPARE(QFileInfo(card.there(card.a)).lastModified().toUTC(), CardTime);
    QCOMPARE(QFileInfo(card.there(card.c)).lastModified().toUTC(), CardTime.addSecs(120));
    for (const QString& original : card.all())
        QCOMPARE(QFile::exists(original), mode == Mode::Copy);
}

void TestTransferRules::intoTwoFolders_data()
{
    flatIntoNewFolder_data();
}

// With a second archive folder each file is read once and written to both by
// a thread of each: both folders hold the card's bytes and times, and a move
// removes the originals only once both copies are there.
void TestTransferRules::intoTwoFolders()
{
    QFETCH(Mode, mode);
    Card card;
    const QString backup = card.dir.file(QStringLiteral("Sicherung/2019-07-03"));
    TransferEngine engine(mode, native(card.all()), QDir::toNativeSeparators(card.archive));
    engine.setSecondDestination(QDir::toNativeSeparators(backup));
    const TransferResult result = engine.run();

    QVERIFY2(result.failures.isEmpty(),
             qPrintable(TransferReport::failureMessage(result.failures, false).details));
    QCOMPARE(result.transferred, 3);
    for (const QString& folder : {card.archive, backup}) {
        QCOMPARE(entries(folder),
                 QStringList({"IMG_0001.JPG", "MVI_0003.MOV", QStringLiteral("Straße €.JPG")}));
        QCOMPARE(contents(folder + QStringLiteral("/IMG_0001.JPG")), card.dataA);
        QCOMPARE(contents(folder + QStringLiteral("/Straße €.JPG")), card.dataB);
        QCOMPARE(contents(folder + QStringLiteral("/MVI_0003.MOV")), card.dataC);
        QCOMPARE(QFileInfo(folder + QStringLiteral("/MVI_0003.MOV")).lastModified().toUTC(),
                 CardTime.addSecs(120));
    }
    for (const QString& original : card.all())
        QCOMPARE(QFile::exists(original), mode == Mode::Copy);
}

void TestTransferRules::namesTheFolderTakesAsOne_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addRow("copy") << Mode::Copy;
    QTest::addRow("move") << Mode::Move;
}

// A second camera with the same numbers, its names in small letters. Where
// the archive takes both spellings as one name (always on Windows), the
// second file is not transferred and keeps its original; elsewhere both land.
void TestTransferRules::namesTheFolderTakesAsOne()
{
    QFETCH(Mode, mode);
    Card card;
    card.dir.createFile(QStringLiteral("card/DCIM/102FUJI/img_0001.jpg"), "other camera", CardTime);
    const QString second = card.dir.file(QStringLiteral("card/DCIM/102FUJI/img_0001.jpg"));
    QVERIFY(QDir().mkpath(card.archive));
    const bool folds = foldsCase(card.archive);
#ifdef Q_OS_WIN
    QVERIFY(folds);
#endif

    const TransferResult result = transfer(mode, native({card.a, second}), card.archive);

    if (folds) {
        QCOMPARE(problems(result), QList{TransferProblem::SameNameTwice});
        QCOMPARE(result.failures.first().source, QDir::toNativeSeparators(second));
        QCOMPARE(entries(card.archive), QStringList{"IMG_0001.JPG"});
        QCOMPARE(contents(second), QByteArray("other camera"));
    } else {
        QVERIFY(result.failures.isEmpty());
        QCOMPARE(contents(card.archive + "/img_0001.jpg"), QByteArray("other camera"));
    }
    QCOMPARE(contents(card.archive + "/IMG_0001.JPG"), card.dataA);
    QVERIFY(temporaries(card.archive).isEmpty());
}

void TestTransferRules::fileAlreadyThere_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sameBytes");
    QTest::addRow("same picture again, copy") << Mode::Copy << "IMG_0001.JPG" << true;
    QTest::addRow("same picture again, move") << Mode::Move << "IMG_0001.JPG" << true;
    QTest::addRow("another picture, copy") << Mode::Copy << "IMG_0001.JPG" << false;
    QTest::addRow("another picture, move") << Mode::Move << "IMG_0001.JPG" << false;
}

// A file of the name in the archive is never replaced. The same bytes are the
// same card imported again: they count as transferred and a move removes the
// original. Other bytes are another picture: the incoming one stays put.
void TestTransferRules::fileAlreadyThere()
{
    QFETCH(Mode, mode);
    QFETCH(QString, name);
    QFETCH(bool, sameBytes);
    Card card;
    const QByteArray before = sameBytes ? card.dataA : pattern(card.dataA.size(), 99);
    card.dir.createFile(QStringLiteral("Archiv/Fotos/2019-07-03/") + name, before);

    const TransferResult result = transfer(mode, native({card.a, card.c}), card.archive);

    QCOMPARE(contents(card.archive + u'/' + name), before);
    QCOMPARE(contents(card.there(card.c)), card.dataC);
    if (sameBytes) {
        QVERIFY2(result.failures.isEmpty(),
                 qPrintable(TransferReport::failureMessage(result.failures, mode == Mode::Move).details));
        QCOMPARE(result.transferred, 2);
        QCOMPARE(QFile::exists(card.a), mode == Mode::Copy);
    } else {
        QCOMPARE(problems(result), QList{TransferProblem::ExistsDifferent});
        QCOMPARE(result.transferred, 1);
        QCOMPARE(contents(card.a), card.dataA);
    }
    QVERIFY(temporaries(card.archive).isEmpty());
}

// "JPG, jpg" lists every file twice.
void TestTransferRules::listedTwiceIsTransferredOnce()
{
    Card card;
    const TransferResult result =
        transfer(Mode::Move, native({card.a, card.b, card.a, card.b}), card.archive);
    QVERIFY(result.failures.isEmpty());
    QCOMPARE(result.transferred, 2);
    QCOMPARE(contents(card.there(card.a)), card.dataA);
    QCOMPARE(contents(card.there(card.b)), card.dataB);
    QVERIFY(!QFile::exists(card.a));
}

void TestTransferRules::neverOntoItself_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("otherCase");
    QTest::addRow("copy") << Mode::Copy << false;
    QTest::addRow("move") << Mode::Move << false;
    QTest::addRow("move, folder in other letters") << Mode::Move << true;
}

// The archive folder chosen is the card's own folder: each file is itself
// already there and stays as it is.
void TestTransferRules::neverOntoItself()
{
    QFETCH(Mode, mode);
    QFETCH(bool, otherCase);
    Card card;
    QString folder = QFileInfo(card.a).path();
    if (otherCase) {
        if (!foldsCase(folder))
            QSKIP("the folder tells letter cases apart");
        folder = folder.toLower();
    }
    const TransferResult result = transfer(mode, native({card.a, card.b}), QDir::toNativeSeparators(folder));
    QCOMPARE(problems(result), QList({TransferProblem::SameFile, TransferProblem::SameFile}));
    QCOMPARE(contents(card.a), card.dataA);
    QCOMPARE(contents(card.b), card.dataB);
    QCOMPARE(entries(QFileInfo(card.a).path()),
             QStringList({"IMG_0001.JPG", QStringLiteral("Straße €.JPG")}));
}

void TestTransferRules::folderIsNotTransferred()
{
    Card card;
    const QString folder = card.dir.file(QStringLiteral("card/DCIM/100CANON"));
    const TransferResult result = transfer(Mode::Move, native({folder, card.c}), card.archive);
    QCOMPARE(problems(result), QList{TransferProblem::Folder});
    QVERIFY(QFile::exists(card.a));
    QCOMPARE(contents(card.there(card.c)), card.dataC);
}

void TestTransferRules::faults_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("error");
    QTest::addColumn<TransferProblem>("problem");

    // The 3 MiB file, second of three, meets the fault at the nth call of the
    // kind counted from its start; the copies are named together at the end,
    // in list order.
    QTest::addRow("disk full mid-file")
        << Mode::Copy << Call::Write << 2 << ENOSPC << TransferProblem::DestinationFull;
    QTest::addRow("flush fails") << Mode::Copy << Call::Fsync << 2 << EIO << TransferProblem::WriteFailed;
    QTest::addRow("card read error") << Mode::Copy << Call::Read << 2 << EIO
                                     << TransferProblem::SourceUnreadable;
    QTest::addRow("no permission to create")
        << Mode::Copy << Call::Open << 2 << EACCES << TransferProblem::NoPermission;
    QTest::addRow("name refused at the end")
        << Mode::Copy << Call::Rename << 2 << EILSEQ << TransferProblem::NameNotAllowed;
    QTest::addRow("original cannot be deleted")
        << Mode::Move << Call::Unlink << 2 << EACCES << TransferProblem::OriginalKept;
    QTest::addRow("source gone when opened")
        << Mode::Move << Call::Open << 1 << ENOENT << TransferProblem::SourceMissing;
}

void TestTransferRules::faults()
{
    QFETCH(Mode, mode);
    QFETCH(Call, call);
    QFETCH(int, nth);
    QFETCH(int, error);
    QFETCH(TransferProblem, problem);
    Card card;
    if (mode == Mode::Move)
        copyInsteadOfRename(3);
    // A failed flush of the whole file system makes each file ask for itself.
    if (call == Call::Fsync)
        fsc::failCall(Call::Syncfs, 1, error, -1);
    bool armed = false;
    const auto arm = [&](const TransferProgress& p) {
        if (!armed && p.currentFile == QDir::toNativeSeparators(card.c)) {
            fsc::failCall(call, fsc::callCount(call) + nth, error);
            armed = true;
        }
    };

    const TransferResult result = transfer(mode, native({card.a, card.c, card.b}), card.archive, arm);

    QVERIFY(armed);
    QCOMPARE(problems(result), QList{problem});
    QCOMPARE(result.failures.first().source, QDir::toNativeSeparators(card.c));
    QCOMPARE(contents(card.c), card.dataC); // the original, whatever happened
    if (problem == TransferProblem::OriginalKept)
        QCOMPARE(contents(card.there(card.c)), card.dataC);
    else
        QVERIFY(!QFile::exists(card.there(card.c)));
    QCOMPARE(contents(card.there(card.a)), card.dataA);
    QCOMPARE(contents(card.there(card.b)), card.dataB);
    QVERIFY2(temporaries(card.archive).isEmpty(), qPrintable(entries(card.archive).join(u' ')));
}

void TestTransferRules::damagedCopyNeverTakesItsName_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("damage");
    QTest::addRow("copy, a byte flipped") << Mode::Copy << int(fsc::Damage::FlipByte);
    QTest::addRow("move, a byte flipped") << Mode::Move << int(fsc::Damage::FlipByte);
    QTest::addRow("move, the tail lost") << Mode::Move << int(fsc::Damage::ShortRead);
}

// A disk that damages what it stores: the copy read back differs from what was
// read from the card.
void TestTransferRules::damagedCopyNeverTakesItsName()
{
    QFETCH(Mode, mode);
    QFETCH(int, damage);
    Card card;
    if (mode == Mode::Move)
        copyInsteadOfRename(2);
    fsc::damageReadBack(1, fsc::Damage(damage));

    const TransferResult result = transfer(mode, native({card.c, card.a}), card.archive);

    QCOMPARE(problems(result), QList{TransferProblem::CopyDiffers});
    QCOMPARE(contents(card.c), card.dataC);
    QVERIFY(!QFile::exists(card.there(card.c)));
    QCOMPARE(contents(card.there(card.a)), card.dataA);
    QCOMPARE(QFile::exists(card.a), mode == Mode::Copy);
    QVERIFY(temporaries(card.archive).isEmpty());
}

// Copies left by a transfer that was cut off go at the next transfer into the
// folder; one that a running transfer holds stays.
void TestTransferRules::leftoverTemporaries()
{
    Card card;
    card.dir.createFile(QStringLiteral("Archiv/Fotos/2019-07-03/.ordavo-1f2e3d.tmp"), "half a picture");
    card.dir.createFile(QStringLiteral("Archiv/Fotos/2019-07-03/.ordavo-abc.tmp"), "held");
    card.dir.createFile(QStringLiteral("Archiv/Fotos/2019-07-03/.ordavo-notes.txt"), "not ours");
    const QByteArray held = FileNames::encode(QDir::toNativeSeparators(card.archive + "/.ordavo-abc.tmp"));
    const int fd = fsc::openAt(AT_FDCWD, held.constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    QCOMPARE(fsc::tryLock(fd, LOCK_SH), 0);

    const TransferResult result = transfer(Mode::Copy, native({card.a}), card.archive);
    fsc::close(fd);

    QVERIFY(result.failures.isEmpty());
    QCOMPARE(entries(card.archive), QStringList({".ordavo-abc.tmp", ".ordavo-notes.txt", "IMG_0001.JPG"}));
}

void TestTransferRules::cancelLeavesNothingHalf()
{
    Card card;
    std::atomic<bool> cancel = false;
    const auto watch = [&](const TransferProgress& p) {
        if (p.currentFile == QDir::toNativeSeparators(card.c) && p.bytesDone > card.dataA.size() + (1 << 20))
            cancel = true;
    };
    copyInsteadOfRename(2);

    const TransferResult result =
        transfer(Mode::Move, native({card.a, card.c, card.b}), card.archive, watch, &cancel);

    QVERIFY(result.cancelled);
    QCOMPARE(problems(result), QList({TransferProblem::Cancelled, TransferProblem::Cancelled}));
    QCOMPARE(contents(card.c), card.dataC);
    QCOMPARE(contents(card.b), card.dataB);
    QVERIFY(!QFile::exists(card.there(card.c)));
    QCOMPARE(contents(card.there(card.a)), card.dataA);
    QVERIFY(temporaries(card.archive).isEmpty());
}

// Deep archives pass the 260 characters older Windows programs stop at.
void TestTransferRules::pathsLongerThan260Characters()
{
    Card card;
    QString deep = card.dir.path();
    for (int i = 0; deep.size() < 300; ++i)
        deep += QStringLiteral("/Urlaub am Meer %1").arg(i);
    const TransferResult result = transfer(Mode::Copy, native({card.a, card.c}), deep);
    QVERIFY2(result.failures.isEmpty(),
             qPrintable(TransferReport::failureMessage(result.failures, false).details));
    const QByteArray copied = FileNames::encode(QDir::toNativeSeparators(deep + "/MVI_0003.MOV"));
    fsc::Stat st;
    QCOMPARE(fsc::statAt(AT_FDCWD, copied.constData(), &st), 0);
    QCOMPARE(qint64(st.st_size), card.dataC.size());
}

#ifdef Q_OS_WIN

namespace {

HANDLE openWithoutSharing(const QString& path)
{
    return ::CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                         GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

// Another program has the picture open and lets nobody in: it stays where it
// is, and the rest of the card goes on.
void TestTransferRules::fileHeldOpenByAnotherProgram()
{
    Card card;
    const HANDLE held = openWithoutSharing(card.a);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    const TransferResult result = transfer(Mode::Move, native({card.a, card.b}), card.archive);
    ::CloseHandle(held);

    QCOMPARE(result.failures.size(), 1);
    QCOMPARE(result.failures.first().source, QDir::toNativeSeparators(card.a));
    const QString reason =
        TransferReport::problemText(result.failures.first().problem, result.failures.first().error);
    QVERIFY2(reason.contains(QStringLiteral("von einem anderen Programm geöffnet")), qPrintable(reason));
    QCOMPARE(contents(card.a), card.dataA);
    QVERIFY(!QFile::exists(card.there(card.a)));
    QCOMPARE(contents(card.there(card.b)), card.dataB);
    QVERIFY(temporaries(card.archive).isEmpty());
}

// A camera's "protect" sets the read-only mark: the copy is made, the
// original stays and the report says so.
void TestTransferRules::protectedOriginalStays()
{
    Card card;
    QVERIFY(::SetFileAttributesW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(card.a).utf16()),
                                 FILE_ATTRIBUTE_READONLY));
    copyInsteadOfRename(1);
    const TransferResult result = transfer(Mode::Move, native({card.a}), card.archive);
    ::SetFileAttributesW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(card.a).utf16()),
                         FILE_ATTRIBUTE_NORMAL);

    QCOMPARE(problems(result), QList{TransferProblem::OriginalKept});
    QCOMPARE(contents(card.a), card.dataA);
    QCOMPARE(contents(card.there(card.a)), card.dataA);
}

// A pattern "hh:nn" gives a folder name with a colon, which on Windows would
// name a stream of another folder.
void TestTransferRules::folderNameWindowsRefuses()
{
    Card card;
    const TransferResult result = transfer(Mode::Move, native({card.a}), card.dir.file("Archiv/09:15"));
    QCOMPARE(problems(result), QList{TransferProblem::DestinationFolder});
    QCOMPARE(result.failures.first().error, EINVAL);
    QCOMPARE(contents(card.a), card.dataA);
    QCOMPARE(entries(card.dir.file("Archiv")), QStringList());
}

#endif

QTEST_GUILESS_MAIN(TestTransferRules)
#include "test_transfer_rules.moc"
