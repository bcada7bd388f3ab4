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

class TestPowerCuts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingLostAtACut_data();
    void nothingLostAtACut();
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

QTEST_GUILESS_MAIN(TestPowerCuts)
#include "test_power_cuts.moc"
