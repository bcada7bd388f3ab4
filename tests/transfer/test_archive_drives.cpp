// Transfers onto the file systems that archive disks and cards really have:
// exFAT, FAT32 and NTFS through their FUSE drivers, and the kernel's ext4, xfs
// and btrfs. Every case checks the one promise that matters: each picture is
// either still on the card as it was, or in the archive with the same bytes,
// and the report names exactly those that were not transferred.
#include "TransferFixture.h"
#include "discovery/UGetFiles.h"
#include "platform/TStrings.h"
#include "tests/common/ScratchFileSystem.h"
#include "transfer/FileSystemCalls.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferReport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QTest>
#include <optional>
#include <sys/file.h>

using namespace TransferFixture;
using Mode = TransferEngine::Mode;
using Kind = ScratchFileSystem::Kind;

Q_DECLARE_METATYPE(TransferEngine::Mode)
Q_DECLARE_METATYPE(ScratchFileSystem::Kind)
Q_DECLARE_METATYPE(std::optional<ScratchFileSystem::Kind>)

namespace {

// Where a file system compares names without letter case and refuses the
// characters Windows refuses. ntfs-3g keeps case and allows them (it writes
// POSIX names).
bool foldsCase(Kind kind)
{
    return kind == Kind::Exfat || kind == Kind::Fat32;
}

QByteArray hash(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

enum class Scenario
{
    // Two cameras' folders with the same name in other letter case.
    LetterCase,
    // The archive folder already holds the first card's pictures of the day.
    SecondCard,
    // "JPG, jpg" lists every file twice.
    ListedTwice,
    // Names that FAT and exFAT refuse.
    RefusedName,
};

struct CardFile
{
    QString relative;
    QByteArray data;
};

struct Setup
{
    QList<CardFile> card;
    QMap<QString, QByteArray> archive;    // already there before the transfer
    QStringList listed;                   // relative card paths in list order
    QMap<QString, TransferProblem> fails; // relative card path -> why it stays
};

Setup setupFor(Scenario scenario, Kind archiveKind)
{
    Setup s;
    const QByteArray canon = pattern(200'000, 21), fuji = pattern(150'000, 22), second = pattern(40'000, 23);
    switch (scenario) {
    case Scenario::LetterCase:
        s.card = {{"DCIM/100CANON/IMG_0001.JPG", canon},
                  {"DCIM/101FUJI/img_0001.jpg", fuji},
                  {"DCIM/100CANON/IMG_0002.JPG", second}};
        s.listed = {"DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0002.JPG", "DCIM/101FUJI/img_0001.jpg"};
        if (foldsCase(archiveKind))
            s.fails.insert("DCIM/101FUJI/img_0001.jpg", TransferProblem::SameNameTwice);
        break;
    case Scenario::SecondCard:
        s.card = {{"DCIM/100CANON/IMG_0001.JPG", canon}, {"DCIM/100CANON/IMG_0002.JPG", second}};
        s.archive = {{"IMG_0001.JPG", fuji}, {"IMG_0002.JPG", second}};
        s.listed = {"DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0002.JPG"};
        s.fails.insert("DCIM/100CANON/IMG_0001.JPG", TransferProblem::ExistsDifferent);
        break;
    case Scenario::ListedTwice:
        s.card = {{"DCIM/100CANON/IMG_0001.JPG", canon},
                  {"DCIM/100CANON/IMG_0002.JPG", second},
                  {"DCIM/101CANON/MVI_0003.MOV", fuji}};
        s.listed = {"DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0002.JPG",
                    "DCIM/100CANON/IMG_0002.JPG", "DCIM/101CANON/MVI_0003.MOV", "DCIM/101CANON/MVI_0003.MOV"};
        break;
    case Scenario::RefusedName:
        s.card = {{"DCIM/Urlaub: Tag 1.jpg", canon}, {"DCIM/Was?.jpg", fuji}, {"DCIM/IMG_0002.JPG", second}};
        s.listed = {"DCIM/Urlaub: Tag 1.jpg", "DCIM/Was?.jpg", "DCIM/IMG_0002.JPG"};
        if (foldsCase(archiveKind)) {
            s.fails.insert("DCIM/Urlaub: Tag 1.jpg", TransferProblem::NameNotAllowed);
            s.fails.insert("DCIM/Was?.jpg", TransferProblem::NameNotAllowed);
        }
        break;
    }
    return s;
}

} // namespace

class TestArchiveDrives : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { FileSystemCalls::clearFaults(); }

    void neverLosesAPicture_data();
    void neverLosesAPicture();
    void caseOnlyDifferenceSameDrive_data();
    void caseOnlyDifferenceSameDrive();
    void folderNameRefused_data();
    void folderNameRefused();
    void leftoverTemporariesGo_data();
    void leftoverTemporariesGo();
    void moveKeepsOriginalsWhereDriveSavesOnEject_data();
    void moveKeepsOriginalsWhereDriveSavesOnEject();
    void timeThatDoesNotHoldIsANote();
    void copySaysWhereDriveSavesOnEject_data();
    void copySaysWhereDriveSavesOnEject();
    void wholeResultThroughFolderChooser_data();
    void wholeResultThroughFolderChooser();
    void untouchedFuseCardIsTheSameCard();
};

void TestArchiveDrives::neverLosesAPicture_data()
{
    QTest::addColumn<Kind>("archiveKind");
    QTest::addColumn<int>("cardKind"); // -1: a folder on the root file system
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("scenario");

    const QList<QPair<Scenario, const char*>> scenarios = {{Scenario::LetterCase, "letter case"},
                                                           {Scenario::SecondCard, "second card"},
                                                           {Scenario::ListedTwice, "listed twice"},
                                                           {Scenario::RefusedName, "refused name"}};
    for (const Kind kind : {Kind::Ext4, Kind::Exfat, Kind::Fat32, Kind::Ntfs, Kind::Xfs, Kind::Btrfs}) {
        for (const Mode mode : {Mode::Copy, Mode::Move}) {
            for (const auto& [scenario, name] : scenarios) {
                QTest::addRow("%s, %s, %s", qPrintable(ScratchFileSystem::name(kind)),
                              mode == Mode::Copy ? "copy" : "move", name)
                    << kind << -1 << mode << int(scenario);
            }
        }
    }
    // Cards are exFAT or FAT32 themselves.
    for (const Kind card : {Kind::Exfat, Kind::Fat32}) {
        for (const auto& [scenario, name] : scenarios) {
            if (scenario == Scenario::RefusedName)
                continue; // such names cannot be on such a card
            QTest::addRow("%s card to ext4, move, %s", qPrintable(ScratchFileSystem::name(card)), name)
                << Kind::Ext4 << int(card) << Mode::Move << int(scenario);
        }
    }
}

void TestArchiveDrives::neverLosesAPicture()
{
    QFETCH(Kind, archiveKind);
    QFETCH(int, cardKind);
    QFETCH(Mode, mode);
    QFETCH(int, scenario);

    ScratchFileSystem archiveDrive(archiveKind);
    REQUIRE_SCRATCH(archiveDrive);
    std::optional<ScratchFileSystem> cardDrive;
    TestDir cardFolder;
    QString cardRoot = cardFolder.path();
    if (cardKind >= 0) {
        cardDrive.emplace(Kind(cardKind));
        REQUIRE_SCRATCH(*cardDrive);
        cardRoot = cardDrive->path();
    }
    const Setup setup = setupFor(Scenario(scenario), archiveKind);
    for (const CardFile& file : setup.card) {
        QVERIFY(QDir().mkpath(QFileInfo(cardRoot + u'/' + file.relative).path()));
        QVERIFY2(writeFile(cardRoot + u'/' + file.relative, file.data), qPrintable(file.relative));
    }
    const QString dest = archiveDrive.filePath(QStringLiteral("Bilder/2026-12-14/"));
    QVERIFY(QDir().mkpath(dest));
    for (auto it = setup.archive.cbegin(); it != setup.archive.cend(); ++it)
        QVERIFY(writeFile(dest + it.key(), it.value()));
    QStringList sources;
    for (const QString& relative : setup.listed)
        sources << cardRoot + u'/' + relative;

    const TransferResult result = transfer(mode, sources, dest);

    // The report names exactly the files that stay, each once, with its reason.
    QMap<QString, TransferProblem> reported;
    for (const TransferFailure& failure : result.failures) {
        QVERIFY2(!reported.contains(failure.source), qPrintable(failure.source));
        reported.insert(failure.source.mid(cardRoot.size() + 1), failure.problem);
    }
    QCOMPARE(reported, setup.fails);
    QCOMPARE(result.transferred, int(setup.card.size() - setup.fails.size()));
    QVERIFY(!result.cancelled);
    // fusefat saves only when it is unmounted: a move onto it keeps the originals.
    const bool originalsKept =
        mode == Mode::Move && archiveKind == Kind::Fat32 && setup.fails.size() < setup.card.size();
    QCOMPARE(result.originalsKept, originalsKept);

    for (const CardFile& file : setup.card) {
        const QString original = cardRoot + u'/' + file.relative;
        const QString copy = dest + QFileInfo(file.relative).fileName();
        if (setup.fails.contains(file.relative)) {
            QCOMPARE(hash(contents(original)), hash(file.data));
            continue;
        }
        QVERIFY2(hash(contents(copy)) == hash(file.data), qPrintable(copy));
        if (mode == Mode::Move && !originalsKept)
            QVERIFY2(!exists(original), qPrintable(original));
        else
            QCOMPARE(hash(contents(original)), hash(file.data));
    }
    for (auto it = setup.archive.cbegin(); it != setup.archive.cend(); ++it)
        QCOMPARE(hash(contents(dest + it.key())), hash(it.value()));
    QVERIFY2(temporaries(dest).isEmpty(), qPrintable(entries(dest).join(u' ')));

    // Every reason reads as itself in the message.
    const TransferReport::Message message =
        TransferReport::failureMessage(result.failures, mode == Mode::Move);
    for (auto it = setup.fails.cbegin(); it != setup.fails.cend(); ++it)
        QVERIFY(message.details.contains(cardRoot + u'/' + it.key() + QStringLiteral(": ") +
                                         TransferReport::problemText(it.value())));
}

void TestArchiveDrives::caseOnlyDifferenceSameDrive_data()
{
    QTest::addColumn<Kind>("kind");
    for (const Kind kind : {Kind::Ext4, Kind::Exfat, Kind::Fat32, Kind::Ntfs})
        QTest::addRow("%s", qPrintable(ScratchFileSystem::name(kind))) << kind;
}

// A move within one drive renames; the rename must not replace either.
void TestArchiveDrives::caseOnlyDifferenceSameDrive()
{
    QFETCH(Kind, kind);
    ScratchFileSystem drive(kind);
    REQUIRE_SCRATCH(drive);
    const QByteArray canon = pattern(30'000, 31), fuji = pattern(20'000, 32);
    const QString first = drive.filePath(QStringLiteral("DCIM/100CANON/IMG_0001.JPG"));
    const QString second = drive.filePath(QStringLiteral("DCIM/101FUJI/img_0001.jpg"));
    QVERIFY(QDir().mkpath(QFileInfo(first).path()) && QDir().mkpath(QFileInfo(second).path()));
    QVERIFY(writeFile(first, canon) && writeFile(second, fuji));
    const QString dest = drive.filePath(QStringLiteral("Archiv/2026-12-14/"));

    const TransferResult result = transfer(Mode::Move, {first, second}, dest);

    QCOMPARE(contents(dest + "IMG_0001.JPG"), canon);
    QVERIFY(!exists(first));
    if (foldsCase(kind)) {
        QCOMPARE(result.failures.size(), 1);
        QCOMPARE(result.failures.first().problem, TransferProblem::SameNameTwice);
        QCOMPARE(contents(second), fuji);
        QCOMPARE(entries(dest), QStringList{"IMG_0001.JPG"});
    } else {
        QVERIFY(result.failures.isEmpty());
        QCOMPARE(contents(dest + "img_0001.jpg"), fuji);
    }
}

void TestArchiveDrives::folderNameRefused_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addRow("exfat") << Kind::Exfat;
    QTest::addRow("fat32") << Kind::Fat32;
}

// A pattern with a colon ("hh:nn") names a folder that FAT and exFAT refuse.
void TestArchiveDrives::folderNameRefused()
{
    QFETCH(Kind, kind);
    ScratchFileSystem drive(kind);
    REQUIRE_SCRATCH(drive);
    TestDir card;
    QVERIFY(card.createFile(QStringLiteral("IMG_0001.JPG"), "picture"));
    QVERIFY(card.createFile(QStringLiteral("IMG_0002.JPG"), "another"));
    const TransferResult result = transfer(
        Mode::Move, {card.file(QStringLiteral("IMG_0001.JPG")), card.file(QStringLiteral("IMG_0002.JPG"))},
        drive.filePath("2026-12-14 10:30/"));
    QCOMPARE(result.failures.size(), 2);
    QCOMPARE(result.failures.first().problem, TransferProblem::DestinationFolder);
    QCOMPARE(TransferReport::problemText(result.failures.first().problem, result.failures.first().error),
             QStringLiteral("Zielordner kann nicht angelegt werden (Name nicht erlaubt)"));
    QCOMPARE(contents(card.file(QStringLiteral("IMG_0001.JPG"))), QByteArray("picture"));
    // Said once, naming the folder and the character; then the files.
    const TransferReport::Message message = TransferReport::closingMessage(result, true);
    QCOMPARE(message.text,
             QStringLiteral("Zielordner „2026-12-14 10:30“ kann nicht angelegt werden: das Zeichen "
                            "„:“ ist auf diesem Laufwerk nicht erlaubt.\n\n"
                            "2 Dateien wurden nicht verschoben:\n\n%1\n%2")
                 .arg(card.file(QStringLiteral("IMG_0001.JPG")), card.file(QStringLiteral("IMG_0002.JPG"))));
}

void TestArchiveDrives::leftoverTemporariesGo_data()
{
    caseOnlyDifferenceSameDrive_data();
}

// A copy cut off by a pulled drive leaves its temporary file; the next
// transfer into that folder removes it, but never one that is being written.
void TestArchiveDrives::leftoverTemporariesGo()
{
    QFETCH(Kind, kind);
    ScratchFileSystem drive(kind);
    REQUIRE_SCRATCH(drive);
    const QString dest = drive.filePath(QStringLiteral("2026-12-14/"));
    QVERIFY(QDir().mkpath(dest));
    const QString prefix = QString::fromLatin1(TransferEngine::TemporaryPrefix);
    QVERIFY(writeFile(dest + prefix + "1f2e3d.tmp", "half a picture"));
    QVERIFY(writeFile(dest + prefix + "abc.tmp", "being written"));
    QVERIFY(writeFile(dest + prefix + "notes.txt", "not ours"));
    QVERIFY(writeFile(dest + "IMG_0009.JPG", "earlier import"));
    const int busy = ::open(QFile::encodeName(dest + prefix + "abc.tmp").constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(busy >= 0);
    QVERIFY(::flock(busy, LOCK_SH) == 0);

    TestDir card;
    QVERIFY(card.createFile(QStringLiteral("IMG_0001.JPG"), "picture"));
    const TransferResult result = transfer(Mode::Copy, {card.file(QStringLiteral("IMG_0001.JPG"))}, dest);
    ::close(busy);

    QVERIFY2(result.failures.isEmpty(),
             qPrintable(TransferReport::failureMessage(result.failures, false).details));
    QCOMPARE(entries(dest),
             (QStringList{prefix + "abc.tmp", prefix + "notes.txt", "IMG_0001.JPG", "IMG_0009.JPG"}));
}

void TestArchiveDrives::moveKeepsOriginalsWhereDriveSavesOnEject_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("savesOnEject");
    QTest::addRow("fat32 through fusefat") << Kind::Fat32 << true;
    QTest::addRow("exfat") << Kind::Exfat << false;
    QTest::addRow("ntfs") << Kind::Ntfs << false;
}

// fusefat writes nothing to its disk before it is unmounted, though every
// fsync succeeds: a move keeps its originals there and says so once. Its
// copies keep the original's time, and a name it cannot write is said to be
// one.
void TestArchiveDrives::moveKeepsOriginalsWhereDriveSavesOnEject()
{
    QFETCH(Kind, kind);
    QFETCH(bool, savesOnEject);
    ScratchFileSystem drive(kind);
    REQUIRE_SCRATCH(drive);
    TestDir card;
    const QDateTime taken(QDate(2026, 7, 4), QTime(9, 30, 12), Qt::UTC);
    const QByteArray first = pattern(70'000, 41), second = pattern(30'000, 42), third = pattern(9'000, 43);
    QVERIFY(card.createFile(QStringLiteral("IMG_0001.JPG"), first, taken));
    QVERIFY(card.createFile(QStringLiteral("IMG_0002.JPG"), second, taken.addSecs(60)));
    QVERIFY(card.createFile(QStringLiteral("Grüße.jpg"), third, taken.addSecs(120)));
    const QStringList sources = {card.file(QStringLiteral("IMG_0001.JPG")),
                                 card.file(QStringLiteral("IMG_0002.JPG")),
                                 card.file(QStringLiteral("Grüße.jpg"))};
    const QString dest = drive.filePath(QStringLiteral("2026-07-04/"));

    const TransferResult result = transfer(Mode::Move, sources, dest);
    const TransferReport::Message message = TransferReport::closingMessage(result, true);

    QCOMPARE(result.originalsKept, savesOnEject);
    QCOMPARE(contents(dest + "IMG_0001.JPG"), first);
    QCOMPARE(contents(dest + "IMG_0002.JPG"), second);
    QCOMPARE(mtimeOf(dest + "IMG_0001.JPG"), taken);
    QCOMPARE(mtimeOf(dest + "IMG_0002.JPG"), taken.addSecs(60));
    QVERIFY(result.notes.isEmpty());
    const QString kept =
        QStringLiteral("Originale wurden behalten: das Ziellaufwerk speichert erst beim Auswerfen.");
    QCOMPARE(message.text.count(kept), savesOnEject ? 1 : 0);
    if (savesOnEject) {
        // No long names outside ASCII there.
        QCOMPARE(problems(result), QList<TransferProblem>{TransferProblem::NameNotAllowed});
        QVERIFY2(message.text.contains(sources[2] + QStringLiteral(": Name im Ziel nicht erlaubt")),
                 qPrintable(message.text));
        QVERIFY(message.text.contains(QStringLiteral("1 Datei wurde nicht kopiert:")));
        QCOMPARE(result.transferred, 2);
        for (const QString& source : sources)
            QVERIFY2(exists(source), qPrintable(source));
    } else {
        QVERIFY2(result.failures.isEmpty(), qPrintable(message.text));
        QCOMPARE(contents(dest + "Grüße.jpg"), third);
        QCOMPARE(result.transferred, 3);
        for (const QString& source : sources)
            QVERIFY2(!exists(source), qPrintable(source));
        QVERIFY(message.text.isEmpty());
    }
    QVERIFY2(temporaries(dest).isEmpty(), qPrintable(entries(dest).join(u' ')));
}

// fusefat drops the time set on a copy when the copy takes its name; it is
// set again under that name. Where that fails too the copy stays, and the
// message says that it carries the time of the import.
void TestArchiveDrives::timeThatDoesNotHoldIsANote()
{
    ScratchFileSystem drive(Kind::Fat32);
    REQUIRE_SCRATCH(drive);
    TestDir card;
    const QDateTime taken(QDate(2026, 7, 4), QTime(9, 30, 12), Qt::UTC);
    QVERIFY(card.createFile(QStringLiteral("IMG_0001.JPG"), "picture", taken));
    const QString dest = drive.filePath(QStringLiteral("2026-07-04/"));
    FileSystemCalls::failCall(FileSystemCalls::Call::Futimens, 2, EPERM);

    const TransferResult result = transfer(Mode::Copy, {card.file(QStringLiteral("IMG_0001.JPG"))}, dest);

    QVERIFY(result.failures.isEmpty());
    QCOMPARE(result.transferred, 1);
    QCOMPARE(contents(dest + "IMG_0001.JPG"), QByteArray("picture"));
    QCOMPARE(result.notes.size(), 1);
    QCOMPARE(result.notes.first().problem, TransferProblem::TimeNotSet);
    const TransferReport::Message message = TransferReport::closingMessage(result, false);
    QVERIFY2(message.text.contains(card.file(QStringLiteral("IMG_0001.JPG")) +
                                   QStringLiteral(": Änderungszeit konnte im Ziel nicht gesetzt werden")),
             qPrintable(message.text));
}

void TestArchiveDrives::copySaysWhereDriveSavesOnEject_data()
{
    moveKeepsOriginalsWhereDriveSavesOnEject_data();
}

// A copy onto fusefat is not on its disk before the drive is ejected: the
// message that has nothing else to say says so.
void TestArchiveDrives::copySaysWhereDriveSavesOnEject()
{
    QFETCH(Kind, kind);
    QFETCH(bool, savesOnEject);
    ScratchFileSystem drive(kind);
    REQUIRE_SCRATCH(drive);
    TestDir card;
    QVERIFY(card.createFile(QStringLiteral("IMG_0001.JPG"), pattern(20'000, 7)));
    const QString dest = drive.filePath(QStringLiteral("2026-07-04/"));

    const TransferResult result = transfer(Mode::Copy, {card.file(QStringLiteral("IMG_0001.JPG"))}, dest);

    QVERIFY(result.failures.isEmpty());
    QCOMPARE(result.savedOnEject, savesOnEject);
    QCOMPARE(TransferReport::closingMessage(result, false).text,
             savesOnEject ? QStringLiteral("Kopien noch nicht gespeichert: das Ziellaufwerk speichert erst "
                                           "beim Auswerfen: vor dem Abziehen auswerfen.")
                          : QString());
}

namespace {

enum class Part
{
    Transferred,
    Failure,
    Cancelled,
    OriginalsKept,
    SavedOnEject,
    Note,
    RefusedFolder,
    FolderNotMade
};

// Every field of a result, folders aside, one a line.
QStringList fieldsOf(const TransferResult& result)
{
    QStringList fields{QStringLiteral("transferred %1").arg(result.transferred),
                       QStringLiteral("cancelled %1").arg(result.cancelled),
                       QStringLiteral("originals kept %1").arg(result.originalsKept),
                       QStringLiteral("saved on eject %1").arg(result.savedOnEject),
                       QStringLiteral("refused %1 %2").arg(result.refusedFolder, result.refusedCharacter)};
    for (const TransferFailure& f : result.failures)
        fields.append(QStringLiteral("failure %1 %2 %3").arg(f.index).arg(int(f.problem)).arg(f.target));
    for (const TransferFailure& f : result.notes)
        fields.append(QStringLiteral("note %1 %2 %3").arg(f.index).arg(int(f.problem)).arg(f.target));
    for (const FolderFailure& f : result.foldersNotMade)
        fields.append(QStringLiteral("not made %1 %2").arg(f.folder).arg(f.error));
    return fields;
}

} // namespace

void TestArchiveDrives::wholeResultThroughFolderChooser_data()
{
    QTest::addColumn<Part>("part");
    QTest::addColumn<std::optional<Kind>>("drive"); // none: a folder of the temporary folders
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("field"); // what the result holds either way

    QTest::addRow("transferred") << Part::Transferred << std::optional<Kind>() << Mode::Copy
                                 << QStringLiteral("transferred 2");
    QTest::addRow("failures") << Part::Failure << std::optional<Kind>() << Mode::Copy
                              << QStringLiteral("failure 1 %1 0").arg(int(TransferProblem::SourceMissing));
    QTest::addRow("cancelled") << Part::Cancelled << std::optional<Kind>() << Mode::Copy
                               << QStringLiteral("cancelled 1");
    QTest::addRow("originals kept") << Part::OriginalsKept << std::optional<Kind>(Kind::Fat32) << Mode::Move
                                    << QStringLiteral("originals kept 1");
    QTest::addRow("saved on eject") << Part::SavedOnEject << std::optional<Kind>(Kind::Fat32) << Mode::Copy
                                    << QStringLiteral("saved on eject 1");
    QTest::addRow("notes") << Part::Note << std::optional<Kind>(Kind::Fat32) << Mode::Copy
                           << QStringLiteral("note 0 %1 0").arg(int(TransferProblem::TimeNotSet));
    QTest::addRow("refused folder name") << Part::RefusedFolder << std::optional<Kind>(Kind::Exfat)
                                         << Mode::Move << QStringLiteral("refused 2026-12-14 10:30 :");
    QTest::addRow("folder not made") << Part::FolderNotMade << std::optional<Kind>() << Mode::Move
                                     << QStringLiteral("not made {dest} %1").arg(ENOTDIR);
}

// With capture-date folders each folder's files go by an engine of their
// own; the whole result still tells everything one engine would have told.
void TestArchiveDrives::wholeResultThroughFolderChooser()
{
    QFETCH(Part, part);
    QFETCH(std::optional<Kind>, drive);
    QFETCH(Mode, mode);
    QFETCH(QString, field);
    std::unique_ptr<ScratchFileSystem> scratch;
    TestDir archive;
    QString base = archive.path();
    if (drive) {
        scratch = std::make_unique<ScratchFileSystem>(*drive);
        REQUIRE_SCRATCH(*scratch);
        base = scratch->path();
    }
    QString dest = base + (part == Part::RefusedFolder ? QStringLiteral("/2026-12-14 10:30/")
                                                       : QStringLiteral("/2026-07-04/"));
    if (part == Part::FolderNotMade) {
        QVERIFY(archive.createFile(QStringLiteral("Bilder"), "a file, not a folder"));
        dest = archive.file(QStringLiteral("Bilder/2026-07-04/"));
    }
    field.replace(QStringLiteral("{dest}"), dest);

    QStringList fields[2];
    for (const bool chooser : {false, true}) {
        FileSystemCalls::clearFaults();
        TestDir card;
        QStringList sources;
        // fusefat drops the time a copy had once it takes its name: the
        // second setting of a time, for the one file, fails.
        for (int i = 0; i < (part == Part::Note ? 1 : 2); ++i) {
            const QString name = QStringLiteral("IMG_000%1.JPG").arg(i + 1);
            QVERIFY(card.createFile(name, pattern(10'000 + i, quint32(i)),
                                    QDateTime(QDate(2026, 7, 4), QTime(9, 30, i), Qt::UTC)));
            sources.append(card.file(name));
        }
        if (part == Part::Failure)
            QVERIFY(QFile::remove(sources[1]));
        if (part == Part::Note)
            FileSystemCalls::failCall(FileSystemCalls::Call::Futimens, 2, EPERM);
        TransferEngine engine(mode, sources, dest);
        const std::atomic<bool> cancel = part == Part::Cancelled;
        engine.setCancelFlag(&cancel);
        if (chooser)
            engine.setFolderChooser([dest](const QString&) { return QStringList{dest}; });
        const TransferResult result = engine.run();
        fields[chooser] = fieldsOf(result);
        if (chooser) {
            for (const TransferFailure& f : result.failures + result.notes)
                QVERIFY2(!f.folder.isEmpty() || f.problem == TransferProblem::Cancelled,
                         qPrintable(f.source));
        }
        if (scratch)
            QVERIFY(QDir(scratch->path()).removeRecursively() || true);
        QDir(archive.file(QStringLiteral("2026-07-04"))).removeRecursively();
    }
    QVERIFY2(fields[0].contains(field), qPrintable(fields[0].join(u'\n')));
    QCOMPARE(fields[1], fields[0]);
}

// exfat-fuse hands out new inode numbers for files the kernel has let go of:
// an untouched card met again after that is the same card, whether the
// files were let go of between the search and the start or during the
// transfer, with one target or two. A file put in a file's place meanwhile
// still is not taken for it.
void TestArchiveDrives::untouchedFuseCardIsTheSameCard()
{
    ScratchFileSystem card(Kind::Exfat);
    REQUIRE_SCRATCH(card);
    QFile dropCaches(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (!dropCaches.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("cannot make the kernel let go of files here");
    const auto forget = [&dropCaches] {
        ::sync();
        return dropCaches.write("2\n") == 2;
    };
    QVERIFY(QDir().mkpath(card.filePath(QStringLiteral("DCIM/100CANON"))));
    QStringList sources;
    QList<QByteArray> data;
    for (int i = 0; i < 6; ++i) {
        sources.append(card.filePath(QStringLiteral("DCIM/100CANON/IMG_%1.JPG").arg(i)));
        data.append(pattern(50'000 + i, quint32(100 + i)));
        QVERIFY(writeFile(sources.last(), data.last()));
    }
    const QString swapped = sources[4];

    TGetFiles search;
    TStringList found;
    QHash<QString, FileIdentity> identities;
    search.SourceDir = card.path();
    search.FileList = &found;
    search.Identities = &identities;
    search.SetExtensions(QStringLiteral("JPG"));
    search.Execute();
    QCOMPARE(found.Count(), sources.size());
    const ino_t before = inodeOf(sources[0]);
    QVERIFY(forget());
    if (inodeOf(sources[0]) == before)
        QSKIP("the kernel kept the files: exfat-fuse's numbers stayed");
    for (const bool second : {false, true}) {
        TestDir first, other;
        TransferEngine engine(Mode::Copy, sources, first.file(QStringLiteral("2026-07-04")));
        if (second)
            engine.setSecondDestination(other.file(QStringLiteral("2026-07-04")));
        QList<FileIdentity> listed;
        for (const QString& source : std::as_const(sources))
            listed.append(identities.value(source));
        engine.setListedIdentities(listed);
        int files = -1;
        engine.setProgressCallback([&](const TransferProgress& progress) {
            if (progress.filesDone == files || (files = progress.filesDone) != 2)
                return;
            // Another picture of another size where one was.
            QVERIFY(QFile::remove(swapped));
            QVERIFY(writeFile(swapped, pattern(1'000 + second, 9)));
            QVERIFY(forget());
        });
        const TransferResult result = engine.run();
        QCOMPARE(problems(result), QList<TransferProblem>{TransferProblem::SourceReplaced});
        QCOMPARE(result.failures.first().source, swapped);
        QCOMPARE(result.transferred, sources.size() - 1);
        for (int i = 0; i < sources.size(); ++i) {
            if (sources[i] != swapped)
                QCOMPARE(contents(first.file(QStringLiteral("2026-07-04/IMG_%1.JPG").arg(i))), data[i]);
        }
    }
}

QTEST_GUILESS_MAIN(TestArchiveDrives)
#include "test_archive_drives.moc"
