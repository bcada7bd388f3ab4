// Which file a path names, by what its file system keeps for good.
#include "platform/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QTest>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

Q_DECLARE_METATYPE(FileIdentity)

class TestFileIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameFileOrAnother_data();
    void sameFileOrAnother();
    void mountedDevices();
};

namespace {

constexpr std::int64_t Taken = 1'780'000'000'000'000'000;

FileIdentity file(std::uint64_t device, std::uint64_t inode, std::int64_t size = -1,
                  std::int64_t modified = 0)
{
    return {device, inode, size, modified};
}

} // namespace

void TestFileIdentity::sameFileOrAnother_data()
{
    QTest::addColumn<FileIdentity>("then");
    QTest::addColumn<FileIdentity>("now");
    QTest::addColumn<bool>("deviceGone");
    QTest::addColumn<bool>("same");

    // ext4, xfs, NTFS: the inode tells, whatever size and time say.
    QTest::addRow("inode kept, same") << file(7, 12) << file(7, 12, 100, Taken) << false << true;
    QTest::addRow("inode kept, edited in place")
        << file(7, 12, 100, Taken) << file(7, 12, 200, Taken + 1) << false << true;
    QTest::addRow("inode kept, another file") << file(7, 12) << file(7, 13, 100, Taken) << false << false;
    // FAT, exFAT, FUSE: the number changes when the kernel lets go of a file.
    QTest::addRow("numbers made up, listed") << file(7, 0) << file(7, 0, 100, Taken) << false << true;
    QTest::addRow("numbers made up, met again")
        << file(7, 0, 100, Taken) << file(7, 0, 100, Taken) << false << true;
    QTest::addRow("numbers made up, other size")
        << file(7, 0, 100, Taken) << file(7, 0, 101, Taken) << false << false;
    QTest::addRow("numbers made up, other time")
        << file(7, 0, 100, Taken) << file(7, 0, 100, Taken + 1) << false << false;
    // A folder replaced by a link to another drive, which the card still is.
    QTest::addRow("another drive") << file(7, 12) << file(8, 12, 100, Taken) << false << false;
    QTest::addRow("another drive, numbers made up")
        << file(7, 0, 100, Taken) << file(8, 0, 100, Taken) << false << false;
    // The card taken out and put back: the number of its device says nothing.
    QTest::addRow("card put back, inode kept") << file(7, 12) << file(9, 12, 100, Taken) << true << true;
    QTest::addRow("card put back, another file") << file(7, 12) << file(9, 13, 100, Taken) << true << false;
    QTest::addRow("card put back, numbers made up")
        << file(7, 0, 100, Taken) << file(9, 0, 100, Taken) << true << true;
    QTest::addRow("card put back, changed")
        << file(7, 0, 100, Taken) << file(9, 0, 100, Taken + 2'000'000'000) << true << false;
    QTest::addRow("nothing taken") << FileIdentity() << file(9, 13, 100, Taken) << false << true;
}

void TestFileIdentity::sameFileOrAnother()
{
    QFETCH(FileIdentity, then);
    QFETCH(FileIdentity, now);
    QFETCH(bool, deviceGone);
    QFETCH(bool, same);
    QCOMPARE(then.matches(now, deviceGone), same);
}

// The device of a mounted folder is mounted; a number no mount has is not.
void TestFileIdentity::mountedDevices()
{
#ifdef Q_OS_WIN
    QVERIFY(FileIdentity::mounted(12345));
#else
    struct stat st = {};
    QVERIFY(::stat(QFile::encodeName(QDir::tempPath()).constData(), &st) == 0);
    QVERIFY(FileIdentity::mounted(st.st_dev));
    QVERIFY(!FileIdentity::mounted(makedev(4093, 1048573)));
#endif
}

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "test_file_identity.moc"
