// Power cuts at chosen moments of a transfer. The archive is a file system
// (power_cut_fs.py, through FUSE) that keeps only what fsync made durable: of
// a file its data, of a folder its entries. At the cut it drops the rest, and
// from then on fails every call like a disk that is gone. After each cut every
// name in the archive holds its picture complete, an original is gone only
// where its copy survived, and every file reported as transferred survived.
#include "TransferFixture.h"
#include "common/PowerCutDrive.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferReport.h"

#include <QCryptographicHash>
#include <QMap>
#include <QSet>
#include <QTest>

using namespace TransferFixture;
using Mode = TransferEngine::Mode;

Q_DECLARE_METATYPE(TransferEngine::Mode)

namespace {

// How the files come into the archive without a copy of their own, or into
// folders of whose entries nothing else makes sure.
enum class Setup
{
    Rename,                 // the card's folder is on the archive's drive: a move renames
    FolderOfAnotherProgram, // the dated folder is there, its entry in its parent not yet on the disk
    DayThatPlacedNothing,   // capture-date folders: the first day's files all fail
    RenamedInMeanwhile,     // another import puts a file in after the first look at the folder
};

constexpr int CardFiles = 34;   // more than one group of copies
constexpr int AlreadyThere = 5; // in the existing folder before the transfer
const QString Folder = QStringLiteral("Archiv/2026/2026-12-14/");

QString cardName(int i)
{
    return QStringLiteral("IMG_%1.JPG").arg(i + 1, 4, 10, QLatin1Char('0'));
}

QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

} // namespace

Q_DECLARE_METATYPE(Setup)

class TestPowerCuts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingLostAtACut_data();
    void nothingLostAtACut();
    void toldOnlyWhenDurable_data();
    void toldOnlyWhenDurable();
};

void TestPowerCuts::nothingLostAtACut_data()
{
    QTest::addColumn<QByteArray>("armed"); // the command that places the cut; empty: after the end
    QTest::addColumn<bool>("mustReach");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("existingFolder");

    struct Cut
    {
        const char* name;
        QByteArray armed;
        bool mustReach;
    };
    // Around each step that makes something durable. How many folder syncs a
    // transfer makes is the engine's own affair: a cut after one it does not
    // make falls at the end.
    const QList<Cut> cuts = {
        {"during the first copy", "arm write 2 before", true},
        {"before the first file sync", "arm fsync 1 before", true},
        {"after the first file sync", "arm fsync 1 after", true},
        {"after the first rename", "arm rename 1 after", true},
        {"after the 29th rename", "arm rename 29 after", true},
        {"before the first folder sync", "arm fsyncdir 1 before", true},
        {"after the first folder sync", "arm fsyncdir 1 after", true},
        {"after the second folder sync", "arm fsyncdir 2 after", false},
        {"after the third folder sync", "arm fsyncdir 3 after", false},
        {"after the fourth folder sync", "arm fsyncdir 4 after", false},
        {"after the end", {}, false},
    };
    for (const Cut& cut : cuts) {
        for (const Mode mode : {Mode::Copy, Mode::Move}) {
            for (const bool existing : {false, true}) {
                QTest::addRow("%s, %s, %s", cut.name, mode == Mode::Copy ? "copy" : "move",
                              existing ? "existing folder" : "new folder")
                    << cut.armed << cut.mustReach << mode << existing;
            }
        }
    }
}

void TestPowerCuts::nothingLostAtACut()
{
    QFETCH(QByteArray, armed);
    QFETCH(bool, mustReach);
    QFETCH(Mode, mode);
    QFETCH(bool, existingFolder);

    if (const QString why = PowerCutDrive::unavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    PowerCutDrive drive;
    QVERIFY2(drive.mounted(), qPrintable(drive.error()));

    TestDir card;
    const QDateTime taken(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);
    QList<QByteArray> data;
    QStringList sources;
    for (int i = 0; i < CardFiles; ++i) {
        data.append(pattern(20'000 + 1'000 * i, quint32(100 + i)));
        QVERIFY(card.createFile(cardName(i), data.last(), taken.addSecs(60 * i)));
        sources << card.file(cardName(i));
    }
    // The archive's top folder is on the disk; the dated folder is new, or
    // there with the first pictures copied into it by an earlier import: the
    // copies synced, the folder not.
    const QString dest = drive.path() + u'/' + Folder;
    QVERIFY(QDir().mkpath(drive.path() + QStringLiteral("/Archiv")));
    if (existingFolder)
        QVERIFY(QDir().mkpath(dest));
    QCOMPARE(drive.command("sync"), QByteArray("ok"));
    if (existingFolder) {
        for (int i = 0; i < AlreadyThere; ++i) {
            QFile copy(dest + cardName(i));
            QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(data[i]) == data[i].size() && copy.flush());
            QCOMPARE(::fsync(copy.handle()), 0);
        }
    }
    if (!armed.isEmpty())
        QCOMPARE(drive.command(armed), QByteArray("ok"));

    const TransferResult result = transfer(mode, sources, dest);

    const QByteArray reached = drive.command("cut");
    if (mustReach)
        QCOMPARE(reached, QByteArray("reached"));
    const QMap<QString, DurableFile> durable = drive.dump();

    QSet<int> failed;
    for (const TransferFailure& failure : result.failures)
        failed.insert(failure.index);
    int survived = 0, originalsGone = 0;
    for (int i = 0; i < CardFiles; ++i) {
        const QString name = Folder + cardName(i);
        const bool there = durable.contains(name);
        // Every name holds its picture complete, and the time it was taken.
        if (there) {
            ++survived;
            QVERIFY2(durable[name].sha256 == sha256Hex(data[i]), qPrintable(name));
            if (!existingFolder || i >= AlreadyThere)
                QCOMPARE(durable[name].mtimeNs, taken.addSecs(60 * i).toMSecsSinceEpoch() * 1'000'000);
        }
        const bool originalThere = exists(sources[i]);
        if (!originalThere) {
            ++originalsGone;
            QVERIFY2(there, qPrintable(QStringLiteral("lost: ") + cardName(i)));
        }
        if (mode == Mode::Copy)
            QVERIFY2(originalThere, qPrintable(sources[i]));
        // What the report counts as transferred is on the disk.
        if (!failed.contains(i))
            QVERIFY2(there,
                     qPrintable(QStringLiteral("reported as transferred, not on the disk: ") + cardName(i)));
    }
    for (auto it = durable.cbegin(); it != durable.cend(); ++it) {
        const QString name = it.key().mid(Folder.size());
        QVERIFY2(it.key().startsWith(Folder) &&
                     (name.startsWith(QLatin1String(TransferEngine::TemporaryPrefix)) ||
                      QRegularExpression(QStringLiteral("^IMG_\\d{4}\\.JPG$")).match(name).hasMatch()),
                 qPrintable(it.key()));
    }
    qInfo("cut %s: %d of %d survived, %d originals gone, %d reported transferred", reached.constData(),
          survived, CardFiles, originalsGone, result.transferred);
}

void TestPowerCuts::toldOnlyWhenDurable_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QByteArray>("armed"); // empty: the cut comes after the end

    QTest::addRow("move by rename, after the end") << Setup::Rename << QByteArray();
    QTest::addRow("move by rename, after the 10th rename")
        << Setup::Rename << QByteArray("arm rename 10 after");
    QTest::addRow("move by rename, before the first folder sync")
        << Setup::Rename << QByteArray("arm fsyncdir 1 before");
    QTest::addRow("move by rename, after the first folder sync")
        << Setup::Rename << QByteArray("arm fsyncdir 1 after");
    QTest::addRow("folder made by another program, after the end")
        << Setup::FolderOfAnotherProgram << QByteArray();
    QTest::addRow("a day that placed nothing, after the end") << Setup::DayThatPlacedNothing << QByteArray();
    for (const int nth : {1, 2, 3})
        QTest::addRow("renamed in meanwhile, before folder sync %d", nth)
            << Setup::RenamedInMeanwhile << QByteArray("arm fsyncdir " + QByteArray::number(nth) + " before");
    QTest::addRow("renamed in meanwhile, after the end") << Setup::RenamedInMeanwhile << QByteArray();
}

// A move: whatever the report counts as transferred, and whatever original
// is gone, is in the archive after the cut.
void TestPowerCuts::toldOnlyWhenDurable()
{
    QFETCH(Setup, setup);
    QFETCH(QByteArray, armed);

    if (const QString why = PowerCutDrive::unavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    PowerCutDrive drive;
    QVERIFY2(drive.mounted(), qPrintable(drive.error()));

    constexpr int Files = 20;
    constexpr int RenamedIn = 15; // a file another import puts into the folder meanwhile
    TestDir otherCard;
    const QString cardFolder =
        setup == Setup::Rename ? drive.path() + QStringLiteral("/Karte") : otherCard.path();
    QVERIFY(QDir().mkpath(cardFolder));
    const QDateTime taken(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);
    QList<QByteArray> data;
    QStringList sources;
    for (int i = 0; i < Files; ++i) {
        data.append(pattern(10'000 + 1'000 * i, quint32(300 + i)));
        sources << cardFolder + u'/' + cardName(i);
        QVERIFY(writeFile(sources.last(), data.last()) && setMtime(sources.last(), taken.addSecs(60 * i)));
    }
    const QString dest = drive.path() + u'/' + Folder;
    // The year folder is new where a day of its own comes first.
    QVERIFY(QDir().mkpath(drive.path() + (setup == Setup::DayThatPlacedNothing
                                              ? QStringLiteral("/Archiv")
                                              : QStringLiteral("/Archiv/2026"))));
    if (setup == Setup::RenamedInMeanwhile)
        QVERIFY(QDir().mkpath(dest));
    QCOMPARE(drive.command("sync"), QByteArray("ok"));
    if (setup == Setup::FolderOfAnotherProgram)
        QVERIFY(QDir().mkdir(dest));
    // Two files are there from an earlier import: synced, their folder not.
    const auto putThere = [&](int i, const QString& as) {
        QFile copy(as);
        const bool ok = copy.open(QIODevice::WriteOnly) && copy.write(data[i]) == data[i].size() &&
                        copy.flush() && ::fsync(copy.handle()) == 0;
        copy.close();
        return ok && (as == dest + cardName(i) || QFile::rename(as, dest + cardName(i)));
    };
    if (setup == Setup::RenamedInMeanwhile)
        QVERIFY(putThere(0, dest + cardName(0)) && putThere(1, dest + cardName(1)));
    if (!armed.isEmpty())
        QCOMPARE(drive.command(armed), QByteArray("ok"));

    TransferEngine engine(Mode::Move, sources, dest);
    QStringList missing; // the first day's files, gone from the card since the search
    if (setup == Setup::DayThatPlacedNothing) {
        for (int i = 0; i < 3; ++i)
            missing << otherCard.file(QStringLiteral("GONE_%1.JPG").arg(i));
        engine = TransferEngine(Mode::Move, missing + sources, dest);
        engine.setFolderChooser([&](const QString& source) {
            return QStringList{
                missing.contains(source) ? drive.path() + QStringLiteral("/Archiv/2026/2026-12-13") : dest};
        });
    }
    bool renamedIn = false;
    engine.setProgressCallback([&](const TransferProgress& progress) {
        if (setup == Setup::RenamedInMeanwhile && !renamedIn && progress.currentFile == sources[5])
            renamedIn = putThere(RenamedIn, dest + QStringLiteral(".other-import"));
    });
    const TransferResult result = engine.run();

    QCOMPARE(renamedIn, setup == Setup::RenamedInMeanwhile);
    const QByteArray reached = drive.command("cut");
    if (!armed.isEmpty())
        QCOMPARE(reached, QByteArray("reached"));
    const QMap<QString, DurableFile> durable = drive.dump();

    QSet<QString> failed;
    for (const TransferFailure& failure : result.failures)
        failed.insert(failure.source);
    for (int i = 0; i < Files; ++i) {
        const QString name = Folder + cardName(i);
        const bool archived = durable.contains(name) && durable[name].sha256 == sha256Hex(data[i]);
        const bool original = setup == Setup::Rename
                                  ? durable.contains(QStringLiteral("Karte/") + cardName(i))
                                  : exists(sources[i]);
        QVERIFY2(original || archived, qPrintable(QStringLiteral("lost: ") + cardName(i)));
        QVERIFY2(failed.contains(sources[i]) || archived,
                 qPrintable(QStringLiteral("reported as transferred, not on the disk: ") + cardName(i)));
    }
    if (armed.isEmpty())
        QCOMPARE(result.transferred, Files);
    qInfo("cut %s: %d reported transferred", reached.constData(), result.transferred);
}

QTEST_GUILESS_MAIN(TestPowerCuts)
#include "test_power_cuts.moc"
