// Every copy is read back from the archive once it is on the disk and compared
// with what was read from the card, before it takes its name. A disk, cable or
// enclosure that damages data is caught here, not months later.
#include "TransferFixture.h"
#include "tests/common/ScratchFileSystem.h"
#include "transfer/FileSystemCalls.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferReport.h"

#include <QTest>
#include <system_error>

using namespace TransferFixture;
using Mode = TransferEngine::Mode;
using Call = FileSystemCalls::Call;
using Damage = FileSystemCalls::Damage;
using Kind = ScratchFileSystem::Kind;

Q_DECLARE_METATYPE(TransferEngine::Mode)
Q_DECLARE_METATYPE(TransferProblem)
Q_DECLARE_METATYPE(ScratchFileSystem::Kind)

namespace {

// 300 KB, 3 MiB and 5 KB: the large one reads back in several requests.
struct Card
{
    TestDir dir;
    QString a, b, c;
    QByteArray dataA = pattern(300'000, 41), dataB = pattern(3 << 20, 42), dataC = pattern(5'000, 43);

    Card()
    {
        a = dir.file(QStringLiteral("DCIM/100CANON/IMG_0001.JPG"));
        b = dir.file(QStringLiteral("DCIM/100CANON/MVI_0002.MOV"));
        c = dir.file(QStringLiteral("DCIM/100CANON/IMG_0003.JPG"));
        dir.createFile(QStringLiteral("DCIM/100CANON/IMG_0001.JPG"), dataA);
        dir.createFile(QStringLiteral("DCIM/100CANON/MVI_0002.MOV"), dataB);
        dir.createFile(QStringLiteral("DCIM/100CANON/IMG_0003.JPG"), dataC);
    }
};

} // namespace

class TestVerifiedCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { FileSystemCalls::clearFaults(); }
    void cleanup() { FileSystemCalls::clearFaults(); }

    void damagedCopyNeverTakesItsName_data();
    void damagedCopyNeverTakesItsName();
    void manyGroups();
    void errorStopsTheChecks();
    void readsBackInWholeBlocks_data();
    void readsBackInWholeBlocks();
    void nothingToReadBack_data();
    void nothingToReadBack();
};

void TestVerifiedCopy::damagedCopyNeverTakesItsName_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("damage"); // a Damage, or -1 for a read error
    QTest::addColumn<TransferProblem>("problem");

    for (const Mode mode : {Mode::Copy, Mode::Move}) {
        const char* name = mode == Mode::Copy ? "copy" : "move";
        QTest::addRow("%s, one byte flipped", name)
            << mode << int(Damage::FlipByte) << TransferProblem::CopyDiffers;
        QTest::addRow("%s, tail lost", name)
            << mode << int(Damage::ShortRead) << TransferProblem::CopyDiffers;
        QTest::addRow("%s, read error", name) << mode << -1 << TransferProblem::WriteFailed;
    }
}

void TestVerifiedCopy::damagedCopyNeverTakesItsName()
{
    QFETCH(Mode, mode);
    QFETCH(int, damage);
    QFETCH(TransferProblem, problem);
    Card card;
    // A move to another filesystem copies; within one it would rename.
    const auto archive = otherFilesystem();
    if (!archive)
        QSKIP("no second filesystem at /dev/shm");
    const QString dest = archive->path() + u'/';
    // A picture of an earlier import stays whatever happens to the new ones.
    QVERIFY(writeFile(dest + "IMG_0000.JPG", "earlier"));

    // The damage strikes the second request of the large file's read-back:
    // copies are read back in list order, the small first one in one request
    // and one more that finds its end.
    const int nth = 4;
    if (damage < 0)
        FileSystemCalls::failCall(Call::ReadBack, nth, EIO);
    else
        FileSystemCalls::damageReadBack(nth, Damage(damage));
    const TransferResult result = transfer(mode, {card.a, card.b, card.c}, dest);

    QCOMPARE(result.failures.size(), 1);
    QCOMPARE(result.failures.first().source, card.b);
    QCOMPARE(result.failures.first().problem, problem);
    QCOMPARE(result.transferred, 2);
    QCOMPARE(contents(card.b), card.dataB); // a move keeps the original
    QCOMPARE(entries(dest), (QStringList{"IMG_0000.JPG", "IMG_0001.JPG", "IMG_0003.JPG"}));
    QCOMPARE(contents(dest + "IMG_0000.JPG"), QByteArray("earlier"));
    QCOMPARE(contents(dest + "IMG_0001.JPG"), card.dataA);
    QCOMPARE(contents(dest + "IMG_0003.JPG"), card.dataC);
    QCOMPARE(exists(card.a), mode == Mode::Copy);
    if (problem == TransferProblem::CopyDiffers) {
        QCOMPARE(TransferReport::problemText(problem), QStringLiteral("Kopie weicht vom Original ab"));
    }
}

// Groups are checked one group later, while the next is written: a damaged
// copy in an early group is still caught, and every other file lands.
void TestVerifiedCopy::manyGroups()
{
    TestDir card;
    QStringList sources;
    QList<QByteArray> data;
    for (int i = 0; i < 100; ++i) {
        data.append(pattern(2000 + i, quint32(100 + i)));
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY(card.createFile(name, data.last()));
        sources.append(card.file(name));
    }
    const auto archive = otherFilesystem();
    if (!archive)
        QSKIP("no second filesystem at /dev/shm");
    const QString dest = archive->path() + u'/';
    // Each copy reads back in one request, whose shortness tells its end.
    FileSystemCalls::damageReadBack(5 + 1, Damage::FlipByte);

    const TransferResult result = transfer(Mode::Move, sources, dest);

    QCOMPARE(result.failures.size(), 1);
    QCOMPARE(result.failures.first().source, sources[5]);
    QCOMPARE(result.failures.first().problem, TransferProblem::CopyDiffers);
    QCOMPARE(result.transferred, 99);
    for (int i = 0; i < 100; ++i) {
        const QString name = QFileInfo(sources[i]).fileName();
        QCOMPARE(exists(dest + name), i != 5);
        QCOMPARE(exists(sources[i]), i == 5);
        QCOMPARE(contents(i == 5 ? sources[i] : dest + name), data[i]);
    }
    QVERIFY(temporaries(dest).isEmpty());
}

// An error from below (no memory, no thread) leaves the transfer while one
// group of copies waits to be read back and the next is being written: the
// checks still queued are dropped, and no unfinished copy stays behind.
void TestVerifiedCopy::errorStopsTheChecks()
{
    TestDir card;
    QStringList sources;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY(card.createFile(name, pattern(3000 + i, quint32(200 + i))));
        sources.append(card.file(name));
    }
    const auto archive = otherFilesystem();
    if (!archive)
        QSKIP("no second filesystem at /dev/shm");
    const QString dest = archive->path() + u'/';
    // The first group of copies is durable and queued for reading back when
    // the time of the last copy cannot be set.
    FileSystemCalls::delayCall(Call::ReadBack, std::chrono::milliseconds(50));
    FileSystemCalls::throwAt(Call::Futimens, 40, ENOMEM);

    QVERIFY_THROWS_EXCEPTION(std::system_error, transfer(Mode::Move, sources, dest));

    QVERIFY2(entries(dest).isEmpty(), qPrintable(entries(dest).join(u' ')));
    for (int i = 0; i < 40; ++i)
        QCOMPARE(contents(sources[i]), pattern(3000 + i, quint32(200 + i)));
    QVERIFY2(FileSystemCalls::callCount(Call::ReadBack) < 32,
             qPrintable(QString::number(FileSystemCalls::callCount(Call::ReadBack))));
}

void TestVerifiedCopy::readsBackInWholeBlocks_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addRow("small") << qsizetype(5'000);
    QTest::addRow("one block") << qsizetype(4096);
    QTest::addRow("several reads") << qsizetype((3 << 20) + 17);
    QTest::addRow("whole reads") << qsizetype(2 << 20);
    QTest::addRow("empty") << qsizetype(0);
}

// A handle that reads past the system's cache (Windows reads copies back so)
// takes only offsets on a block's border; the end of a copy too must be found
// so, or every photo would fail its check there.
void TestVerifiedCopy::readsBackInWholeBlocks()
{
    QFETCH(qsizetype, size);
    TestDir card;
    const QByteArray data = pattern(size, 45);
    QVERIFY(card.createFile(QStringLiteral("IMG_0001.JPG"), data));
    const auto archive = otherFilesystem();
    if (!archive)
        QSKIP("no second filesystem at /dev/shm");
    const QString dest = archive->path() + u'/';
    FileSystemCalls::alignReadBack(4096);

    const TransferResult result = transfer(Mode::Copy, {card.file(QStringLiteral("IMG_0001.JPG"))}, dest);

    QCOMPARE(problems(result), QList<TransferProblem>{});
    QCOMPARE(contents(dest + "IMG_0001.JPG"), data);
}

void TestVerifiedCopy::nothingToReadBack_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Mode>("mode");
    // A clone shares the original's blocks; a rename moves no data.
    QTest::addRow("btrfs clone") << Kind::Btrfs << Mode::Copy;
    QTest::addRow("xfs clone") << Kind::Xfs << Mode::Copy;
    QTest::addRow("ext4 rename") << Kind::Ext4 << Mode::Move;
    // ext4 cannot clone: its copies are read back.
    QTest::addRow("ext4 copy is checked") << Kind::Ext4 << Mode::Copy;
}

void TestVerifiedCopy::nothingToReadBack()
{
    QFETCH(Kind, kind);
    QFETCH(Mode, mode);
    ScratchFileSystem drive(kind);
    REQUIRE_SCRATCH(drive);
    const QByteArray data = pattern(1 << 20, 44);
    const QString source = drive.filePath(QStringLiteral("DCIM/IMG_0001.JPG"));
    QVERIFY(QDir().mkpath(drive.filePath(QStringLiteral("DCIM"))));
    QVERIFY(writeFile(source, data));
    const QString dest = drive.filePath(QStringLiteral("Archiv/"));

    TransferProgress last;
    const TransferResult result =
        transfer(mode, {source}, dest, [&](const TransferProgress& p) { last = p; });

    QVERIFY(result.failures.isEmpty());
    QCOMPARE(contents(dest + "IMG_0001.JPG"), data);
    const bool checked = kind == Kind::Ext4 && mode == Mode::Copy;
    QCOMPARE(FileSystemCalls::callCount(Call::ReadBack) > 0, checked);
    QCOMPARE(last.bytesDone, last.bytesTotal);
}

QTEST_GUILESS_MAIN(TestVerifiedCopy)
#include "test_verified_copy.moc"
