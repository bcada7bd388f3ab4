// The checksum list after a power cut, on a file system (power_cut_fs.py,
// through FUSE) that keeps only what fsync made durable: a list told as
// written survives with every line.
#include "common/PowerCutDrive.h"
#include "history/ChecksumList.h"

#include <QCryptographicHash>
#include <QTest>

// Writes a checksum list on a drive that drops whatever was not made durable, cuts the power and
// compares what is left with the lines expected. Each row first reaches a durable starting state,
// with or without an earlier list. The new lines then go in through placed() and finished(), and
// the cut follows without another sync, so only the list's own syncing can save them.
class TestListsAfterPowerCut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checksumListSurvives_data();
    void checksumListSurvives();
};

void TestListsAfterPowerCut::checksumListSurvives_data()
{
    QTest::addColumn<bool>("listThere"); // from an earlier import, durable

    QTest::addRow("a new list") << false;
    QTest::addRow("a list added to") << true;
}

void TestListsAfterPowerCut::checksumListSurvives()
{
    QFETCH(bool, listThere);
    if (const QString why = PowerCutDrive::unavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    PowerCutDrive drive;
    QVERIFY2(drive.mounted(), qPrintable(drive.error()));
    const QString folder = drive.path() + QStringLiteral("/2026-12-14");
    QVERIFY(QDir().mkpath(folder));

    const auto fileIn = [&](const QByteArray& name, quint64 hash) {
        TransferredFile file;
        file.folder = folder;
        file.name = QString::fromLatin1(name);
        file.hashLow = hash;
        return file;
    };
    QByteArray expected;
    if (listThere) {
        expected = ChecksumList::line(fileIn("IMG_0001.JPG", 1));
        QFile list(QDir(folder).filePath(QString::fromLatin1(ChecksumList::FileName)));
        QVERIFY(list.open(QIODevice::WriteOnly) && list.write(expected) == expected.size());
    }
    // Makes the folder and any earlier list durable, so a loss after the cut can only concern what
    // ChecksumList wrote.
    QCOMPARE(drive.command("sync"), QByteArray("ok"));

    ChecksumList list;
    // Starts at 2 because 1 is the earlier list's photo; expected grows in the order of placing.
    for (quint64 i = 2; i <= 4; ++i) {
        const TransferredFile file = fileIn(QByteArray("IMG_000" + QByteArray::number(i) + ".JPG"), i);
        list.placed(file);
        expected += ChecksumList::line(file);
    }
    list.finished();
    // Asked before the cut: only a list that reported no problem has to survive.
    QCOMPARE(list.problems(), QStringList());

    drive.command("cut");
    const QMap<QString, DurableFile> survived = drive.dump();
    const QString listName = QStringLiteral("2026-12-14/") + QString::fromLatin1(ChecksumList::FileName);
    QVERIFY2(survived.contains(listName), "the list is gone");
    QCOMPARE(survived.value(listName).sha256,
             QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex());
    QCOMPARE(survived.size(), 1); // no temporary left
}

QTEST_GUILESS_MAIN(TestListsAfterPowerCut)
#include "test_lists_after_power_cut.moc"
