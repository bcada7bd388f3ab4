// Folders that cards formatted under Windows mark hidden or system ("System
// Volume Information", "$RECYCLE.BIN") are not searched; files with these
// marks still are. On real file systems where the machine can mount them, and
// through the listing's seam for the drivers it cannot (the kernel's vfat,
// exFAT and ntfs3).
#include "common/ScratchFileSystem.h"
#include "common/TestDir.h"
#include "discovery/UGetFiles.h"
#include "platform/DirectoryListing.h"
#include "platform/TStrings.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <map>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr int Hidden = 0x02;
constexpr int System = 0x04;
constexpr int ReadOnly = 0x01;
constexpr int Archive = 0x20;
constexpr int Folder = 0x10;

QStringList search(const QString& source, const QString& extensions = QStringLiteral("JPG"))
{
    TStringList list;
    TGetFiles files;
    files.FileList = &list;
    files.SourceDir = source;
    files.SetExtensions(extensions);
    files.Execute();
    return list.items();
}

QStringList relativeSorted(const QString& root, const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        out.append(p.startsWith(root + '/') ? p.mid(root.size() + 1) : p);
    out.sort();
    return out;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// ntfs-3g keeps all attribute bits in one extended attribute, most significant
// byte first; writing it replaces them all, so the marks are added to what is there.
bool addNtfsMarks(const QString& path, std::uint32_t marks)
{
    const QByteArray native = QFile::encodeName(path);
    unsigned char value[4] = {};
    if (::getxattr(native.constData(), "system.ntfs_attrib_be", value, sizeof value) != sizeof value)
        return false;
    std::uint32_t bits = std::uint32_t(value[0]) << 24 | std::uint32_t(value[1]) << 16 |
                         std::uint32_t(value[2]) << 8 | value[3];
    bits |= marks;
    for (int i = 0; i < 4; ++i)
        value[i] = static_cast<unsigned char>(bits >> (24 - 8 * i));
    if (::setxattr(native.constData(), "system.ntfs_attrib_be", value, sizeof value, 0) != 0)
        return false;
    unsigned char check[4] = {};
    return ::getxattr(native.constData(), "system.ntfs_attrib_be", check, sizeof check) == sizeof check &&
           (check[3] & marks) == marks;
}

// --- A stand-in for drivers this machine has not: answers by folder name.

enum class Failure
{
    None,
    NotOffered, // the driver has no such call (fusefat, exfat-fuse, an old exFAT driver)
    ReadError   // the call fails for the folder "Broken" only
};

struct FakeDriver
{
    std::uint32_t fsType = 0;
    Failure failure = Failure::None;
    std::map<QString, int> marks; // by folder name
    int statfsCalls = 0;
    int ioctlCalls = 0;
    int xattrCalls = 0;
    QStringList asked; // folder names, in the order asked
};

FakeDriver fake;

QString folderName(int fd)
{
    char link[PATH_MAX];
    const ssize_t n =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), link, sizeof link - 1);
    return n < 0 ? QString() : QFileInfo(QFile::decodeName(QByteArray(link, n))).fileName();
}

// The attribute bits of the folder open at fd, or -1 with errno set.
int fakeAttributes(int fd)
{
    const QString name = folderName(fd);
    fake.asked.append(name);
    if (fake.failure == Failure::NotOffered) {
        errno = fake.fsType == 0x4d44 || fake.fsType == 0x2011bab0 ? ENOTTY : EOPNOTSUPP;
        return -1;
    }
    if (fake.failure == Failure::ReadError && name == u"Broken") {
        errno = EIO;
        return -1;
    }
    const auto it = fake.marks.find(name);
    return Folder | (it == fake.marks.end() ? 0 : it->second);
}

int fakeStatfs(int, struct statfs* info)
{
    ++fake.statfsCalls;
    *info = {};
    info->f_type = decltype(info->f_type)(fake.fsType);
    return 0;
}

int fakeIoctl(int fd, std::uint32_t* attributes)
{
    ++fake.ioctlCalls;
    const int bits = fakeAttributes(fd);
    if (bits < 0)
        return -1;
    *attributes = std::uint32_t(bits);
    return 0;
}

ssize_t fakeXattr(int fd, const char* name, void* value, size_t size)
{
    ++fake.xattrCalls;
    // Each driver offers its own name only.
    const bool ntfs3 = fake.fsType == 0x5346544e && qstrcmp(name, "system.dos_attrib") == 0;
    const bool ntfs3g = fake.fsType == 0x65735546 && qstrcmp(name, "system.ntfs_attrib_be") == 0;
    if (!ntfs3 && !ntfs3g) {
        errno = ENODATA;
        return -1;
    }
    const int bits = fakeAttributes(fd);
    if (bits < 0)
        return -1;
    auto* bytes = static_cast<unsigned char*>(value);
    if (ntfs3) {
        if (size < 1) {
            errno = ERANGE;
            return -1;
        }
        bytes[0] = static_cast<unsigned char>(bits);
        return 1;
    }
    if (size < 4) {
        errno = ERANGE;
        return -1;
    }
    bytes[0] = bytes[1] = bytes[2] = 0;
    bytes[3] = static_cast<unsigned char>(bits);
    return 4;
}

const DirectoryListing::FolderMarks::Calls FakeCalls{&fakeStatfs, &fakeIoctl, &fakeXattr};

} // namespace

class TestCardMarks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void markedFoldersAreNotEntered_data();
    void markedFoldersAreNotEntered();
    void ntfsMarkedFoldersAreNotEntered();
    void markedSourceIsSearched();
    void foldersWithoutMarksAreEntered_data();
    void foldersWithoutMarksAreEntered();
};

void TestCardMarks::markedFoldersAreNotEntered_data()
{
    QTest::addColumn<quint32>("fsType");
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("marksRead");
    QTest::addColumn<int>("ioctlCalls");
    QTest::addColumn<int>("xattrCalls");

    // Every folder the walk would enter, asked once; files never.
    constexpr int folders = 8;
    QTest::addRow("vfat") << quint32(0x4d44) << int(Failure::None) << true << folders << 0;
    QTest::addRow("kernel exFAT") << quint32(0x2011bab0) << int(Failure::None) << true << folders << 0;
    QTest::addRow("ntfs3") << quint32(0x5346544e) << int(Failure::None) << true << 0 << folders;
    QTest::addRow("ntfs-3g") << quint32(0x65735546) << int(Failure::None) << true << 0 << folders;
    QTest::addRow("ext4") << quint32(0xef53) << int(Failure::None) << false << 0 << 0;
    QTest::addRow("btrfs") << quint32(0x9123683e) << int(Failure::None) << false << 0 << 0;
    // Asked once; the device is not asked again.
    QTest::addRow("exFAT driver without the call")
        << quint32(0x2011bab0) << int(Failure::NotOffered) << false << 1 << 0;
    QTest::addRow("FUSE driver without the attribute")
        << quint32(0x65735546) << int(Failure::NotOffered) << false << 0 << 1;
    // The folder that cannot answer is searched; the others are still asked.
    QTest::addRow("vfat, read error") << quint32(0x4d44) << int(Failure::ReadError) << true << folders << 0;
    QTest::addRow("ntfs-3g, read error")
        << quint32(0x65735546) << int(Failure::ReadError) << true << 0 << folders;
}

void TestCardMarks::markedFoldersAreNotEntered()
{
    QFETCH(quint32, fsType);
    QFETCH(int, failure);
    QFETCH(bool, marksRead);
    QFETCH(int, ioctlCalls);
    QFETCH(int, xattrCalls);

    TestDir card;
    QVERIFY(card.isValid());
    for (const char* f :
         {"a.JPG", "hidden.jpg", "System Volume Information/IndexerVolumeGuid.jpg", "$RECYCLE.BIN/$RAB12.jpg",
          "Hidden/x.jpg", "Sys/y.jpg", "DCIM/100CANON/IMG_0001.JPG", "Hidden.jpg/inner.jpg", "Broken/b.jpg",
          ".thumbs/t.jpg"})
        QVERIFY(card.createFile(f));

    fake = FakeDriver{};
    fake.fsType = fsType;
    fake.failure = Failure(failure);
    fake.marks = {
        // Like the root of an NTFS volume: the search root is never asked.
        {QFileInfo(card.path()).fileName(), Hidden | System},
        {"System Volume Information", Hidden | System},
        {"$RECYCLE.BIN", Hidden | System},
        {"Hidden", Hidden},
        {"Sys", System},
        {"Hidden.jpg", Hidden},
        {"DCIM", ReadOnly | Archive},
        {"100CANON", Archive},
    };
    DirectoryListing::FolderMarks::setCalls(&FakeCalls);
    const auto restore = qScopeGuard([] { DirectoryListing::FolderMarks::setCalls(nullptr); });

    const QStringList found = relativeSorted(card.path(), search(card.path()));

    const QStringList always = {"a.JPG", "hidden.jpg", "DCIM/100CANON/IMG_0001.JPG", "Hidden.jpg",
                                "Broken/b.jpg"};
    const QStringList inMarked = {"System Volume Information/IndexerVolumeGuid.jpg",
                                  "$RECYCLE.BIN/$RAB12.jpg", "Hidden/x.jpg", "Sys/y.jpg",
                                  "Hidden.jpg/inner.jpg"};
    QCOMPARE(found, sorted(marksRead ? always : always + inMarked));
    QCOMPARE(fake.statfsCalls, 1);
    QCOMPARE(fake.ioctlCalls, ioctlCalls);
    QCOMPARE(fake.xattrCalls, xattrCalls);
    QVERIFY2(!fake.asked.contains(QFileInfo(card.path()).fileName()), "the search root was asked");
    QVERIFY2(!fake.asked.contains(".thumbs"), "a dot folder was opened");
}

void TestCardMarks::ntfsMarkedFoldersAreNotEntered()
{
    ScratchFileSystem ntfs(ScratchFileSystem::Kind::Ntfs);
    REQUIRE_SCRATCH(ntfs);
    const QString root = ntfs.path();
    for (const char* f : {"a.JPG", "hidden.JPG", "system.JPG", "System Volume Information/tracking.jpg",
                          "$RECYCLE.BIN/S-1-5-21-1004/$RAB12.JPG", "Hidden/x.jpg", "Hidden/inner/y.jpg",
                          "Sys/z.jpg", "DCIM/100CANON/IMG_0001.JPG", "DCIM/101HIDE/IMG_0002.JPG",
                          "Hidden.jpg/inner.jpg", "ReadOnly/r.jpg"}) {
        QVERIFY(QDir().mkpath(QFileInfo(ntfs.filePath(f)).path()));
        QFile file(ntfs.filePath(f));
        QVERIFY2(file.open(QIODevice::WriteOnly), QByteArray(f).constData());
    }
    const std::pair<const char*, std::uint32_t> marks[] = {
        {"hidden.JPG", Hidden},
        {"system.JPG", System},
        {"System Volume Information", Hidden | System},
        {"$RECYCLE.BIN", Hidden | System},
        {"Hidden", Hidden},
        {"Sys", System},
        {"DCIM/101HIDE", Hidden},
        {"Hidden.jpg", Hidden},
        {"ReadOnly", ReadOnly | Archive},
    };
    for (const auto& [path, bits] : marks)
        QVERIFY2(addNtfsMarks(ntfs.filePath(path), bits), path);

    // The files carrying the marks and the marked folder whose name matches
    // are listed; nothing inside a marked folder is.
    const QStringList found = relativeSorted(root, search(root, QStringLiteral("JPG, jpg")));
    const QStringList expected = {"a.JPG",      "hidden.JPG",    "system.JPG", "DCIM/100CANON/IMG_0001.JPG",
                                  "Hidden.jpg", "ReadOnly/r.jpg"};
    QCOMPARE(found, sorted(expected + expected));
}

void TestCardMarks::markedSourceIsSearched()
{
    // The user may point at a marked folder itself: it is searched, only its
    // marked subfolders are not.
    ScratchFileSystem ntfs(ScratchFileSystem::Kind::Ntfs);
    REQUIRE_SCRATCH(ntfs);
    for (const char* f : {"Hidden/x.jpg", "Hidden/inner/y.jpg", "Hidden/System/z.jpg"}) {
        QVERIFY(QDir().mkpath(QFileInfo(ntfs.filePath(f)).path()));
        QFile file(ntfs.filePath(f));
        QVERIFY2(file.open(QIODevice::WriteOnly), QByteArray(f).constData());
    }
    QVERIFY(addNtfsMarks(ntfs.filePath("Hidden"), Hidden | System));
    QVERIFY(addNtfsMarks(ntfs.filePath("Hidden/System"), System));
    const QString source = ntfs.filePath("Hidden");
    QCOMPARE(relativeSorted(source, search(source)), (QStringList{"inner/y.jpg", "x.jpg"}));
}

void TestCardMarks::foldersWithoutMarksAreEntered_data()
{
    // exfat-fuse and fusefat offer no marks at all: their folders are
    // searched, whatever Windows marked them.
    QTest::addColumn<ScratchFileSystem::Kind>("kind");
    for (const auto kind : {ScratchFileSystem::Kind::Ext4, ScratchFileSystem::Kind::Exfat,
                            ScratchFileSystem::Kind::Fat32, ScratchFileSystem::Kind::Ntfs})
        QTest::addRow("%s", qPrintable(ScratchFileSystem::name(kind))) << kind;
}

void TestCardMarks::foldersWithoutMarksAreEntered()
{
    QFETCH(ScratchFileSystem::Kind, kind);
    ScratchFileSystem card(kind);
    REQUIRE_SCRATCH(card);
    const QStringList files = {"a.jpg", "System Volume Information/b.jpg", "DCIM/100CANON/c.jpg",
                               "DCIM/101CANON/d.jpg", "MISC/e.jpg"};
    for (const QString& f : files) {
        QVERIFY(QDir().mkpath(QFileInfo(card.filePath(f)).path()));
        QFile file(card.filePath(f));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(f));
    }
    QCOMPARE(relativeSorted(card.path(), search(card.path())), sorted(files));
}

QTEST_GUILESS_MAIN(TestCardMarks)
#include "test_card_marks.moc"
