/*
 * Follows a file's way through the record: a transfer reports it to ImportRecordWriter, which adds
 * a line to a text file, and a later lookup by name, size and time yields the day of import or an
 * invalid date. Three ways of reading are tested against each other: ImportRecord::load() for the
 * whole file, ImportRecordFile, which is kept and updated, and ImportedFilesFinder, which looks
 * files up while the search runs. The clock is fixed before each test, so the day in new lines is
 * known.
 */
#include "common/TestDir.h"
#ifndef Q_OS_WIN
#include "common/ScratchFileSystem.h"
#endif
#include "discovery/UGetFiles.h"
#include "history/ImportRecord.h"
#include "history/ImportRecordFile.h"
#include "history/ImportRecordWriter.h"
#include "history/ImportedFilesFinder.h"
#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/TStrings.h"
#include "transfer/FileSystemCalls.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferListener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>
#include <atomic>
#include <ctime>
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

// The record of files imported before: what the transfer adds to it, and
// which files a refresh finds in it again.
class TestImportRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void inTheUsersDataFolder();
    void knownAgain_data();
    void knownAgain();
    void damagedRecord_data();
    void damagedRecord();
    void transfersRecorded_data();
    void transfersRecorded();
    void cancelledAfterSomeFiles();
    void lineCutOffBeforeAnImport();
    void oneLinePerFileAndDay();
    void twoProgramsAppend();
    void nameThatIsNoUtf8();
    void filesLookedUpByPath();
    void recordReadAgain_data();
    void recordReadAgain();
    void foundWhileSearching_data();
    void foundWhileSearching();
    void searchEndsEarly();
    void onRealFileSystems_data();
    void onRealFileSystems();
};

namespace {

// Given in UTC, so that its seconds since the epoch are the same in whatever time zone the tests
// run.
const QDateTime Taken(QDate(2026, 7, 4), QTime(14, 30, 2), Qt::UTC);
const QDate ImportDay(2026, 12, 14);

// The hash is fixed and the same for all such files; a lookup takes name, size and time and never
// asks for it.
TransferredFile fileOf(const QString& name, qint64 size, qint64 modified)
{
    TransferredFile file;
    file.name = name;
    file.size = size;
    file.modified = modified;
    file.hashHigh = 0x0123456789abcdefull;
    file.hashLow = 0xfedcba9876543210ull;
    return file;
}

// Opening this way empties an existing file first, which the tests use to cut or replace a record.
bool write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QList<QByteArray> lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> all = file.readAll().split('\n');
    // The line end of the last line yields an empty entry, which is dropped. A last line that was
    // cut off has none and stays in the result.
    if (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();
    return all;
}

// The hash as the xxhsum tool prints it.
QByteArray xxh128(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral("xxh128sum"), {path});
    if (!tool.waitForFinished() || tool.exitCode() != 0)
        return "<xxh128sum failed>";
    return tool.readAllStandardOutput().left(32);
}

// The default size of 5 is the one knownOf() asks for; lines made with another size are not known
// there.
QByteArray linesOf(const QStringList& names, qint64 size = 5)
{
    QByteArray text;
    for (const QString& name : names)
        text += ImportRecord::line(fileOf(name, size, Taken.toSecsSinceEpoch()), ImportDay);
    return text;
}

// Leaves what is already in the file, unlike write().
bool append(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(text) == text.size();
}

// The names, of those asked about, that the record knows.
QStringList knownOf(const ImportRecord& record, const QStringList& names)
{
    // The result is in the order of the names asked about, not in that of the record.
    QStringList known;
    for (const QString& name : names) {
        if (record.importedOn(name, 5, Taken.toSecsSinceEpoch()).isValid())
            known.append(name);
    }
    return known;
}

// The refresh's way: the search, with the finder listening.
std::vector<QDate> searchFor(const QString& root, const QString& extensions, ImportRecordFile& record,
                             QStringList& found, const std::atomic<bool>* quit = nullptr)
{
    ImportedFilesFinder finder(record);
    TStringList list;
    TGetFiles search;
    // Search and finder work together by plain pointers; finder and list are declared first and so
    // outlive the search.
    search.Listener = &finder;
    search.FileList = &list;
    search.SourceDir = root;
    search.SetExtensions(extensions);
    search.SetCancelFlag(quit);
    search.Execute();
    // Taken over in the search's order: the date at an index belongs to the path at the same index
    // in found.
    found = list.takeItems();
    // Asked for after the search has run, when the finder has heard of all the folders it is going
    // to get.
    return finder.finish();
}

} // namespace

void TestImportRecord::init()
{
    // Runs before each data row as well. The day is what the writers put in their lines, so the
    // tests can compare it with ImportDay.
    Clock::setSource([] { return QDateTime(ImportDay, QTime(9, 0)); });
}

void TestImportRecord::cleanup()
{
    // Takes the fixed clock away again, including the later day that oneLinePerFileAndDay() sets.
    Clock::setSource({});
    FileSystemCalls::clearFaults();
}

void TestImportRecord::inTheUsersDataFolder()
{
    // Compares the path without opening it. The other tests name a record in a temporary folder,
    // so the user's own record is not touched.
    QCOMPARE(ImportRecord::defaultPath(),
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/Tamsel/Ordavo/uebernommen.txt"));
}

// One file in the record; the file on the card as the refresh finds it.
void TestImportRecord::knownAgain_data()
{
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("shift"); // seconds the card's time differs by
    QTest::addColumn<bool>("known");

    // The record holds 1000 bytes and the time Taken in all rows; the rows change what is asked
    // for.
    const qint64 hour = 3600;
    const QString img = QStringLiteral("IMG_0001.JPG");
    QTest::addRow("the same file") << img << img << qint64(1000) << qint64(0) << true;
    QTest::addRow("other size") << img << img << qint64(1001) << qint64(0) << false;
    QTest::addRow("other name") << img << QStringLiteral("IMG_0002.JPG") << qint64(1000) << qint64(0)
                                << false;
    QTest::addRow("name in other letter case")
        << img << QStringLiteral("img_0001.jpg") << qint64(1000) << qint64(0) << false;
    // The time may differ by whole hours, up to 14 either way. 14 hours are still known and 15 are
    // not, nor is a difference of 1800, 2 or 3601 seconds.
    QTest::addRow("an hour later") << img << img << qint64(1000) << hour << true;
    QTest::addRow("14 hours earlier") << img << img << qint64(1000) << -14 * hour << true;
    QTest::addRow("14 hours later") << img << img << qint64(1000) << 14 * hour << true;
    QTest::addRow("15 hours later") << img << img << qint64(1000) << 15 * hour << false;
    QTest::addRow("half an hour later") << img << img << qint64(1000) << hour / 2 << false;
    QTest::addRow("two seconds later") << img << img << qint64(1000) << qint64(2) << false;
    QTest::addRow("an hour and a second") << img << img << qint64(1000) << hour + 1 << false;
    // Tabs separate the fields of a line and a line end closes it, so both must be written in
    // another form in a name, as must the backslash itself.
    const QString odd = QStringLiteral("Straße\tim\\Regen\nÜ.JPG");
    QTest::addRow("name with tab, backslash, line end") << odd << odd << qint64(1000) << qint64(0) << true;
    // The record says 1000 bytes, so a file of 0 bytes is a different one, even with the same name
    // and time.
    QTest::addRow("empty file") << img << img << qint64(0) << qint64(0) << false;
    // Names from old cameras that are no UTF-8, known by their own bytes.
    const QString latin1 = FileNames::decode(QByteArray("Bild_\xe4.JPG"));
    QTest::addRow("name that is no UTF-8") << latin1 << latin1 << qint64(1000) << qint64(0) << true;
    // If bytes that are no UTF-8 were all decoded to the same sign, these two names would be equal
    // and the file wrongly known.
    QTest::addRow("another name that is no UTF-8")
        << latin1 << FileNames::decode(QByteArray("Bild_\xf6.JPG")) << qint64(1000) << qint64(0) << false;
}

void TestImportRecord::knownAgain()
{
    QFETCH(QString, recorded);
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(qint64, shift);
    QFETCH(bool, known);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    const qint64 taken = Taken.toSecsSinceEpoch();
    QVERIFY(write(path, ImportRecord::line(fileOf(recorded, 1000, taken), ImportDay)));
    const ImportRecord record = ImportRecord::load(path);
    // One entry also for the name with a line end in it, which would otherwise fall into two
    // lines.
    QCOMPARE(record.size(), 1);
    // Compares the date itself, so a match with a wrong day fails too; an unknown file gives an
    // invalid date.
    QCOMPARE(record.importedOn(name, size, taken + shift), known ? ImportDay : QDate());
}

void TestImportRecord::damagedRecord_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("known"); // of IMG_1.JPG .. IMG_3.JPG, all 100 bytes

    const qint64 t = Taken.toSecsSinceEpoch();
    // A whole line as the writer makes it; the rows below damage such lines in one place each.
    const auto good = [&](const char* name) {
        return ImportRecord::line(fileOf(QString::fromLatin1(name), 100, t), ImportDay);
    };
    QTest::addRow("whole") << good("IMG_1.JPG") + good("IMG_2.JPG") << QStringList{"IMG_1.JPG", "IMG_2.JPG"};
    QTest::addRow("last line cut off")
        << good("IMG_1.JPG") + good("IMG_2.JPG").left(50) << QStringList{"IMG_1.JPG"};
    // 30 characters end inside the 32 digits of the hash. IMG_2's line follows without a line end,
    // so the two make one unusable line and both are lost, while IMG_3 has a line of its own.
    QTest::addRow("cut off in the middle, written on")
        << good("IMG_1.JPG").left(30) + good("IMG_2.JPG") + good("IMG_3.JPG") << QStringList{"IMG_3.JPG"};
    // The length must be given because the text starts with a zero byte, where a plain C string
    // would end. The line of four tabs splits into five empty fields, so counting the fields is
    // not enough to know a good line.
    QTest::addRow("garbage lines") << QByteArray("\x00\xff\xfe binary\n\n\t\t\t\t\nkein Eintrag\n", 30) +
                                          good("IMG_3.JPG")
                                   << QStringList{"IMG_3.JPG"};
    QByteArray badDate = good("IMG_1.JPG");
    // Month 13 and day 45 keep the form of a date, so the value has to be checked and not just its
    // length.
    badDate.replace("2026-12-14", "2026-13-45");
    QByteArray badSize = good("IMG_2.JPG");
    badSize.replace("\t100\t", "\t-100\t");
    QTest::addRow("impossible date, negative size")
        << badDate + badSize + good("IMG_3.JPG") << QStringList{"IMG_3.JPG"};
    QByteArray crlf = good("IMG_1.JPG");
    // The added carriage return must not be taken for a part of the name, or IMG_1.JPG would not
    // be found.
    crlf.replace('\n', "\r\n");
    QTest::addRow("line ends of Windows") << crlf << QStringList{"IMG_1.JPG"};
    QTest::addRow("empty") << QByteArray() << QStringList{};
}

void TestImportRecord::damagedRecord()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, known);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    QVERIFY(write(path, text));
    const ImportRecord record = ImportRecord::load(path);
    QStringList found;
    // All three names are asked for in each row, so an entry taken from a damaged line is noticed
    // as well as a good one missed.
    for (const char* name : {"IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG"}) {
        if (record.importedOn(QString::fromLatin1(name), 100, Taken.toSecsSinceEpoch()).isValid())
            found.append(QString::fromLatin1(name));
    }
    QCOMPARE(found, known);
}

// A card of three files transferred with the writer listening; the record
// lists exactly the files transferred, each with the hash of its bytes.
void TestImportRecord::transfersRecorded_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("already");  // a file of the same bytes already in the folder
    QTest::addColumn<int>("damagedCheck"); // the n-th read-back call (two a file) finds a byte changed
    QTest::addColumn<QStringList>("recorded");

    const QStringList all{"IMG_1.JPG", "IMG_2.JPG", "Straße 3.JPG"};
    QTest::addRow("copy") << false << QString() << 0 << all;
    QTest::addRow("move by rename") << true << QString() << 0 << all;
    // A file that is already in the folder with the same bytes counts as transferred and is
    // recorded like the others.
    QTest::addRow("one already there") << false << QStringLiteral("IMG_2.JPG") << 0 << all;
    // A small copy is read back in one read: the second read is IMG_2's.
    QTest::addRow("a copy fails its check")
        << false << QString() << 2 << QStringList{"IMG_1.JPG", "Straße 3.JPG"};
}

void TestImportRecord::transfersRecorded()
{
    QFETCH(bool, move);
    QFETCH(QString, already);
    QFETCH(int, damagedCheck);
    QFETCH(QStringList, recorded);

    TestDir card;
    QTemporaryDir archive;
    QStringList sources;
    const QStringList names{"IMG_1.JPG", "IMG_2.JPG", "Straße 3.JPG"};
    for (int i = 0; i < names.size(); ++i) {
        // The number is a single digit, so the size is 1000 + i bytes; with the time Taken + i
        // seconds each file has its own size and time.
        const QByteArray data = QByteArray::number(i).repeated(1000 + i);
        QVERIFY(card.createFile(QStringLiteral("DCIM/") + names[i], data, Taken.addSecs(i)));
        sources.append(card.file(QStringLiteral("DCIM/") + names[i]));
        if (names[i] == already)
            QVERIFY(write(archive.filePath(names[i]), data));
    }
    // The hashes are taken before the engine runs, as a move leaves no source to read afterwards.
    QStringList hashes;
    for (const QString& source : sources)
        hashes.append(QString::fromLatin1(xxh128(source)));

    // The folders below the archive do not exist yet; the writer has to create them.
    const QString record = archive.filePath(QStringLiteral("data/Tamsel/Ordavo/uebernommen.txt"));
    ImportRecordWriter writer(record);
    if (damagedCheck > 0)
        FileSystemCalls::damageReadBack(damagedCheck, FileSystemCalls::Damage::FlipByte);
    TransferEngine engine(move ? TransferEngine::Mode::Move : TransferEngine::Mode::Copy, sources,
                          archive.path());
    engine.addListener(&writer);
    const TransferResult result = engine.run();
    // The file already in the folder is counted in, the one that fails its check is not.
    QCOMPARE(result.transferred, recorded.size());

    const QList<QByteArray> written = lines(record);
    QCOMPARE(written.size(), recorded.size());
    const ImportRecord read = ImportRecord::load(record);
    for (int i = 0; i < names.size(); ++i) {
        const bool expected = recorded.contains(names[i]);
        // Asked for all three names, so a file that failed its check must be missing from the
        // record, not merely be left over in the count.
        QCOMPARE(read.importedOn(names[i], 1000 + i, Taken.addSecs(i).toSecsSinceEpoch()).isValid(),
                 expected);
        if (!expected)
            continue;
        // The name is the last field, so a line is found by its end; none of these names ends in
        // another one.
        const QByteArray line = *std::find_if(written.begin(), written.end(), [&](const QByteArray& l) {
            return l.endsWith(names[i].toUtf8());
        });
#ifndef Q_OS_WIN // no xxh128sum for the wine runs
        // Compares the first field with the hash the tool gave for the source, so the record must
        // hold the hash of the real bytes.
        QCOMPARE(QString::fromLatin1(line.left(32)), hashes[i]);
#endif
        // The day comes from the clock set in init(), not from the time the file was taken.
        QVERIFY(line.contains("\t2026-12-14\t"));
    }
}

void TestImportRecord::cancelledAfterSomeFiles()
{
    TestDir card;
    QTemporaryDir archive;
    QStringList sources;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("DCIM/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0'));
        // Sizes from 4096 to 4135 bytes, with contents that go through the alphabet.
        QVERIFY(card.createFile(name, QByteArray(4096 + i, char('a' + i % 26)), Taken));
        sources.append(card.file(name));
    }
    const QString record = archive.filePath(QStringLiteral("record.txt"));
    ImportRecordWriter writer(record);
    std::atomic<bool> cancel{false};
    TransferEngine engine(TransferEngine::Mode::Copy, sources, archive.filePath(QStringLiteral("2026")));
    engine.setCancelFlag(&cancel);
    engine.setProgressCallback([&](const TransferProgress& progress) {
        // The flag is set from inside the run, as a user would cancel, and stays set on later
        // calls.
        if (progress.filesDone >= 7)
            cancel = true;
    });
    engine.addListener(&writer);
    const TransferResult result = engine.run();
    QVERIFY(result.cancelled);
    // The exact number is left open, as files already begun may still be finished after the flag
    // is set. It must lie between 1 and 39 for the test to say anything.
    QVERIFY(result.transferred > 0 && result.transferred < 40);
    // Exactly the files in the folder under their names.
    const QStringList there =
        QDir(archive.filePath(QStringLiteral("2026"))).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QCOMPARE(there.size(), result.transferred);
    // The writer still exists here, so its lines must be in the file by the end of the run and not
    // first when it is destroyed.
    QCOMPARE(lines(record).size(), result.transferred);
    // The name is what follows the last tab; tabs inside a name are escaped and cannot mislead
    // this.
    for (const QByteArray& line : lines(record))
        QVERIFY(there.contains(QString::fromUtf8(line.mid(line.lastIndexOf('\t') + 1))));
}

void TestImportRecord::lineCutOffBeforeAnImport()
{
    // A crash left half a line; the next import's line still stands on its own.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    const qint64 t = Taken.toSecsSinceEpoch();
    // B's line ends after 40 characters without a line end. If C's line were simply added behind
    // it, both would become one unusable line.
    QVERIFY(write(path, ImportRecord::line(fileOf(QStringLiteral("A.JPG"), 5, t), ImportDay) +
                            ImportRecord::line(fileOf(QStringLiteral("B.JPG"), 5, t), ImportDay).left(40)));
    {
        // The block closes the writer before the record is loaded.
        ImportRecordWriter writer(path);
        writer.transferred(fileOf(QStringLiteral("C.JPG"), 5, t));
        writer.transferred(fileOf(QStringLiteral("D.JPG"), 5, t));
    }
    const ImportRecord record = ImportRecord::load(path);
    // A, C and D; the half line of B stays in the file but is not counted as an entry.
    QCOMPARE(record.size(), 3);
    for (const char* name : {"A.JPG", "C.JPG", "D.JPG"})
        QVERIFY(record.importedOn(QString::fromLatin1(name), 5, t).isValid());
}

void TestImportRecord::oneLinePerFileAndDay()
{
    // A file set apart, checked again and transferred again the same day is
    // in the record once; on another day it gets a line of that day.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    const qint64 t = Taken.toSecsSinceEpoch();
    const TransferredFile a = fileOf(QStringLiteral("A.JPG"), 5, t);
    TransferredFile changed = a;
    // Name, size and time stay the same and just the last bit of the hash differs, so the check
    // for a repeated line has to look at the hash too.
    changed.hashLow ^= 1; // the same name, other bytes
    {
        ImportRecordWriter writer(path);
        // Twice with the same writer: the second call must add nothing.
        writer.transferred(a);
        writer.transferred(a);
    }
    {
        // A new writer has not seen the first line being written and must learn of it from the
        // file.
        ImportRecordWriter writer(path);
        writer.transferred(a);
        writer.transferred(fileOf(QStringLiteral("B.JPG"), 5, t));
        writer.transferred(changed);
    }
    // One day on, 15 December: the same file now gets a line with the new day.
    Clock::setSource([] { return QDateTime(ImportDay.addDays(1), QTime(9, 0)); });
    {
        ImportRecordWriter writer(path);
        writer.transferred(a);
    }
    // Four lines from six calls, in the order they were added: A, B, A with other bytes, and A on
    // the next day. The line ends are taken off because lines() does not return them.
    QCOMPARE(lines(path),
             (QList<QByteArray>{ImportRecord::line(a, ImportDay).chopped(1), linesOf({"B.JPG"}).chopped(1),
                                ImportRecord::line(changed, ImportDay).chopped(1),
                                ImportRecord::line(a, ImportDay.addDays(1)).chopped(1)}));
}

void TestImportRecord::twoProgramsAppend()
{
    // Two Ordavos recording at once, each with the record open: every line
    // of both lands whole.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    const qint64 t = Taken.toSecsSinceEpoch();
    // Both writers stay open for the whole test, so neither can count on the end of the file being
    // where it left it.
    ImportRecordWriter one(path);
    ImportRecordWriter other(path);
    QStringList names;
    // The writers take turns, one gets files 0, 2 and 4, the other 1, 3 and 5. A writer going on
    // from its own last position would overwrite a line of the other.
    for (int i = 0; i < 6; ++i) {
        names.append(QStringLiteral("IMG_%1.JPG").arg(i));
        (i % 2 == 0 ? one : other).transferred(fileOf(names.last(), 5, t));
    }
    // Six lines and, below, six known names: a line torn or mixed with another would be missing
    // from the second check.
    QCOMPARE(lines(path).size(), names.size());
    QCOMPARE(knownOf(ImportRecord::load(path), names), names);
}

void TestImportRecord::nameThatIsNoUtf8()
{
    const QByteArray bytes("Bild_\xe4\xfc.JPG");
    const QString name = FileNames::decode(bytes);
    const qint64 t = Taken.toSecsSinceEpoch();
    // The line holds the name's own bytes.
    QVERIFY(ImportRecord::line(fileOf(name, 5, t), ImportDay).endsWith('\t' + bytes + '\n'));
    // A record written before, with "?" for each such byte, still knows it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    QVERIFY(write(path, linesOf({QStringLiteral("Bild_??.JPG")})));
    QCOMPARE(knownOf(ImportRecord::load(path), {name}), QStringList{name});
#ifndef Q_OS_WIN
    // The refresh finds such a file on the card.
    TestDir card;
    QVERIFY(card.createDir(QStringLiteral("DCIM")));
    // Joined as bytes, so that the name on disk really holds the two bytes that are no UTF-8.
    const QByteArray file = QFile::encodeName(card.file(QStringLiteral("DCIM/"))) + bytes;
    {
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        // Five bytes, the size that linesOf() writes into the record by default.
        QCOMPARE(::write(fd, "12345", 5), ssize_t(5));
        const struct timespec times[2] = {{t, 0}, {t, 0}};
        // Set after writing, as the write itself changes the time of the file. The first of the
        // two times is the last access, the second the last change, which the record compares.
        QCOMPARE(::futimens(fd, times), 0);
        ::close(fd);
    }
    // The search must know the file by a line with the true bytes as well as by one with "?" in
    // their place.
    for (const QByteArray& text : {linesOf({name}), linesOf({QStringLiteral("Bild_??.JPG")})}) {
        QVERIFY(write(path, text));
        ImportRecordFile record(path);
        QStringList found;
        const std::vector<QDate> dates = searchFor(card.path(), QStringLiteral("JPG"), record, found);
        QCOMPARE(found.size(), 1);
        QCOMPARE(dates, std::vector<QDate>{ImportDay});
    }
#endif
}

void TestImportRecord::filesLookedUpByPath()
{
    // The refresh asks by path: the file on the card is looked at for its
    // size and time; a file not there, or a folder, is not known.
    TestDir card;
    // A matches the record, B has 11 bytes where 99 are recorded, C is an hour later and still
    // known. D is a folder, and E does not exist on the card.
    QVERIFY(card.createFile(QStringLiteral("DCIM/A.JPG"), QByteArray(10, 'a'), Taken));
    QVERIFY(card.createFile(QStringLiteral("DCIM/B.JPG"), QByteArray(11, 'b'), Taken));
    QVERIFY(card.createFile(QStringLiteral("DCIM/C.JPG"), QByteArray(12, 'c'), Taken.addSecs(3600)));
    QVERIFY(card.createDir(QStringLiteral("DCIM/D.JPG")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    const qint64 t = Taken.toSecsSinceEpoch();
    QByteArray text;
    // D.JPG is recorded with 0 bytes, so that a folder is turned down for being a folder and not
    // for want of a line.
    for (const auto& [name, size] : std::initializer_list<std::pair<const char*, int>>{
             {"A.JPG", 10}, {"B.JPG", 99}, {"C.JPG", 12}, {"D.JPG", 0}, {"E.JPG", 5}})
        text += ImportRecord::line(fileOf(QString::fromLatin1(name), size, t), ImportDay);
    QVERIFY(write(path, text));

    QStringList paths;
    for (const char* name : {"A.JPG", "B.JPG", "C.JPG", "D.JPG", "E.JPG"})
        paths.append(card.file(QStringLiteral("DCIM/") + QString::fromLatin1(name)));
    const std::vector<QDate> dates = ImportRecord::load(path).importedOn(paths);
    // One date for each path, in the order of the paths; the unknown ones keep their place with an
    // invalid date.
    QCOMPARE(dates, (std::vector<QDate>{ImportDay, QDate(), ImportDay, QDate(), QDate()}));
}

// The record is read once and kept: later reads take in what was added, and
// a record cut or written anew is read whole again.
void TestImportRecord::recordReadAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("known");
    QTest::addRow("lines added") << "add" << QStringList{"A.JPG", "B.JPG", "C.JPG"};
    QTest::addRow("half a line, then the rest") << "half" << QStringList{"A.JPG", "B.JPG", "C.JPG"};
    QTest::addRow("cut shorter") << "cut" << QStringList{"A.JPG"};
    // X and Y give lines as long as those of A and B, so the size of the file does not show the
    // change.
    QTest::addRow("replaced, same length") << "same length" << QStringList{"X.JPG", "Y.JPG"};
    // The file has grown, but its beginning is new. Reading on from the old end would keep A and B
    // and miss D and E.
    QTest::addRow("written anew, longer") << "longer" << QStringList{"D.JPG", "E.JPG", "F.JPG"};
    QTest::addRow("removed") << "remove" << QStringList{};
}

void TestImportRecord::recordReadAgain()
{
    QFETCH(QString, change);
    QFETCH(QStringList, known);
    // Holds the names of all rows, so names kept by mistake from the old contents are seen too.
    const QStringList all{"A.JPG", "B.JPG", "C.JPG", "D.JPG", "E.JPG", "F.JPG", "X.JPG", "Y.JPG"};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    QVERIFY(write(path, linesOf({"A.JPG", "B.JPG"})));
    // The same object is used before and after the change; a new one would read everything afresh
    // and test nothing.
    ImportRecordFile kept(path);
    // The first update must come before the change, to give the object something to go on from.
    QCOMPARE(knownOf(kept.update(), all), (QStringList{"A.JPG", "B.JPG"}));

    const QByteArray c = linesOf({"C.JPG"});
    if (change == QLatin1String("add")) {
        QVERIFY(append(path, c));
    } else if (change == QLatin1String("half")) {
        // The half line has no line end yet, so it must neither count as an entry nor be passed
        // over as read.
        QVERIFY(append(path, c.left(30)));
        // This update between the two halves is the point of the row: the next one has to take up
        // the line from its beginning.
        QCOMPARE(knownOf(kept.update(), all), (QStringList{"A.JPG", "B.JPG"}));
        QVERIFY(append(path, c.mid(30)));
    } else if (change == QLatin1String("cut")) {
        QVERIFY(write(path, linesOf({"A.JPG"})));
    } else if (change == QLatin1String("same length")) {
        QVERIFY(write(path, linesOf({"X.JPG", "Y.JPG"})));
    } else if (change == QLatin1String("longer")) {
        QVERIFY(write(path, linesOf({"D.JPG", "E.JPG", "F.JPG"})));
    } else {
        // A record that is gone must also empty what was kept, not leave the last state standing.
        QVERIFY(QFile::remove(path));
    }
    QCOMPARE(knownOf(kept.update(), all), known);
    // The same as reading the record afresh.
    QCOMPARE(knownOf(ImportRecord::load(path), all), known);
}

// What the refresh finds while the search walks the card: for each entry of
// the search's list, in its order, the same as asking by path afterwards.
void TestImportRecord::foundWhileSearching_data()
{
    QTest::addColumn<QString>("extensions");
    QTest::addColumn<int>("known");
    // IMG_1 with 10 bytes, IMG_3, and the picture with the umlaut, whose time is two hours off.
    // IMG_2 and the IMG_1 of folder 101 have sizes other than the recorded ones.
    QTest::addRow("one extension") << "JPG" << 3;
    QTest::addRow("two, across folders") << "JPG,MOV" << 4;
    QTest::addRow("two, the other way round") << "MOV,JPG" << 4;
    // Seven from four known files: the three pictures are listed for JPG and again for "*",
    // CLIP_1.MOV just once.
    QTest::addRow("a file matching twice") << "JPG,*" << 7;
    QTest::addRow("nothing found") << "CR3" << 0;
}

void TestImportRecord::foundWhileSearching()
{
    QFETCH(QString, extensions);
    QFETCH(int, known);
    TestDir card;
    const QDateTime t = Taken;
    QVERIFY(card.createFile(QStringLiteral("DCIM/100/IMG_1.JPG"), QByteArray(10, 'a'), t));
    QVERIFY(card.createFile(QStringLiteral("DCIM/100/IMG_2.JPG"), QByteArray(12, 'b'), t));
    QVERIFY(card.createFile(QStringLiteral("DCIM/100/CLIP_1.MOV"), QByteArray(20, 'c'), t));
    QVERIFY(card.createFile(QStringLiteral("DCIM/101/IMG_1.JPG"), QByteArray(11, 'd'), t));
    QVERIFY(card.createFile(QStringLiteral("DCIM/101/CLIP_2.MOV"), QByteArray(20, 'e'), t));
    // Two hours before the recorded time, a whole number of hours, so this file is to be known.
    QVERIFY(card.createFile(QStringLiteral("DCIM/101/Ä Bild 1.JPG"), QByteArray(30, 'f'), t.addSecs(-7200)));
    QVERIFY(card.createFile(QStringLiteral("DCIM/IMG_3.JPG"), QByteArray(40, 'g'), t));
    // A folder that matches the extension and is in the record below; it must not be counted as a
    // file.
    QVERIFY(card.createDir(QStringLiteral("DCIM/102/ORDNER.JPG")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    QByteArray text;
    const qint64 s = Taken.toSecsSinceEpoch();
    // CLIP_2.MOV is left out on purpose, and IMG_2.JPG has a wrong size, so the search also lists
    // files that are not known.
    for (const auto& [name, size] : std::initializer_list<std::pair<QString, int>>{{"IMG_1.JPG", 10},
                                                                                   {"IMG_2.JPG", 99},
                                                                                   {"CLIP_1.MOV", 20},
                                                                                   {"Ä Bild 1.JPG", 30},
                                                                                   {"IMG_3.JPG", 40},
                                                                                   {"ORDNER.JPG", 0}})
        text += ImportRecord::line(fileOf(name, size, s), ImportDay);
    QVERIFY(write(path, text));

    ImportRecordFile record(path);
    QStringList found;
    const std::vector<QDate> dates = searchFor(card.path(), extensions, record, found);
    // The second reading goes by path after the search. Equal vectors mean the same number of
    // entries as found and the same date at each place.
    QCOMPARE(dates, ImportRecord::load(path).importedOn(found));
    // Guards against both ways being wrong together: the number is worked out by hand for each
    // row.
    QCOMPARE(std::count(dates.begin(), dates.end(), ImportDay), known);
}

void TestImportRecord::searchEndsEarly()
{
    // A search that ends early (a quit) leaves the finder with folders not
    // looked at; it ends without them.
    TestDir card;
    QVERIFY(card.createFile(QStringLiteral("DCIM/IMG_1.JPG"), QByteArray(10, 'a'), Taken));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.txt"));
    QVERIFY(write(path, linesOf({"IMG_1.JPG"}, 10)));
    ImportRecordFile record(path);
    {
        // finish() is not called in this block, so the destructor alone has to end the work,
        // however many of the 200 folders are still waiting.
        ImportedFilesFinder finder(record);
        for (int i = 0; i < 200; ++i)
            finder.folderSearched(FileNames::encode(card.file(QStringLiteral("DCIM/"))), {{0, "IMG_1.JPG"}});
    }
    // Set before the search starts, so it is to list nothing, and finish() has to return an empty
    // result to match.
    const std::atomic<bool> quit{true};
    QStringList found;
    QVERIFY(searchFor(card.path(), QStringLiteral("JPG"), record, found, &quit).empty());
    QVERIFY(found.isEmpty());
}

// A card imported, then looked at again after a change, on the file systems
// cards and disks have. FAT keeps local time: the same image read under
// another time zone shows every time moved by whole hours.
void TestImportRecord::onRealFileSystems_data()
{
#ifdef Q_OS_WIN
    QSKIP("Linux only: FUSE and loop images");
#else
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("known"); // of the three files, "1" known

    using Kind = ScratchFileSystem::Kind;
    // Three rows for each of the three file systems; with the one for the time zone that makes
    // ten.
    for (const Kind kind : {Kind::Ext4, Kind::Exfat, Kind::Fat32}) {
        const QByteArray name = ScratchFileSystem::name(kind).toLatin1();
        QTest::addRow("%s: the same card again", name.constData()) << int(kind) << ""
                                                                   << "111";
        // The second file grows, so the middle digit turns to 0 and its neighbours must stay
        // known.
        QTest::addRow("%s: same name, other size", name.constData()) << int(kind) << "resize"
                                                                     << "101";
        QTest::addRow("%s: a file renamed", name.constData()) << int(kind) << "rename"
                                                              << "110";
    }
    // The name of the row gives the two zones: the import runs in Berlin's, the later look at the
    // card in New York's.
    QTest::addRow("fat32: read in New York, imported in Berlin") << int(Kind::Fat32) << "zone"
                                                                 << "111";
#endif
}

void TestImportRecord::onRealFileSystems()
{
#ifndef Q_OS_WIN
    QFETCH(int, kind);
    QFETCH(QString, change);
    QFETCH(QString, known);

    const QByteArray savedZone = qgetenv("TZ");
    // Put back by a guard because a failed check leaves the function early, and later rows would
    // run in the wrong zone.
    const auto restoreZone = qScopeGuard([&] {
        qputenv("TZ", savedZone);
        ::tzset();
    });
    // Set before the card is made, so that its file times are written in this zone; the C library
    // takes up the change with tzset().
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    ScratchFileSystem card{static_cast<ScratchFileSystem::Kind>(kind)};
    REQUIRE_SCRATCH(card);
    const QStringList names{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};
    QStringList paths;
    QVERIFY(QDir().mkpath(card.filePath(QStringLiteral("DCIM/100CANON"))));
    for (int i = 0; i < names.size(); ++i) {
        paths.append(card.filePath(QStringLiteral("DCIM/100CANON/") + names[i]));
        // Sizes of 2000, 2001 and 2002 bytes; the time is simply that of writing, and the record
        // has to take it from the card.
        QVERIFY(write(paths.last(), QByteArray(2000 + i, char('k' + i))));
    }

    QTemporaryDir archive;
    const QString record = archive.filePath(QStringLiteral("record.txt"));
    ImportRecordWriter writer(record);
    TransferEngine engine(TransferEngine::Mode::Copy, paths, archive.filePath(QStringLiteral("2026-12-14")));
    engine.addListener(&writer);
    // All three must be in the record first, or a 0 further down would say nothing about the
    // change made to the card.
    QCOMPARE(engine.run().transferred, 3);

    if (change == QLatin1String("resize")) {
        QFile grown(paths[1]);
        QVERIFY(grown.open(QIODevice::Append));
        QCOMPARE(grown.write(QByteArray(500, 'x')), 500);
        grown.close();
        // 2001 bytes and the 500 added; makes sure that the size on the card has really changed.
        QCOMPARE(QFileInfo(paths[1]).size(), 2501);
    } else if (change == QLatin1String("rename")) {
        QVERIFY(QFile::rename(paths[2], card.filePath(QStringLiteral("DCIM/100CANON/IMG_0004.JPG"))));
        // The lookup must ask for the new name; the old path would be unknown just because the
        // file is gone.
        paths[2] = card.filePath(QStringLiteral("DCIM/100CANON/IMG_0004.JPG"));
    } else if (change == QLatin1String("zone")) {
        const qint64 before = QFileInfo(paths[0]).lastModified().toSecsSinceEpoch();
        qputenv("TZ", "America/New_York");
        ::tzset();
        // The times are seen in the new zone after mounting again. In winter 12:00 on the card is
        // 11:00 UTC in Berlin but 17:00 UTC in New York, a shift of six hours.
        QVERIFY(card.remount());
        const qint64 shift = QFileInfo(paths[0]).lastModified().toSecsSinceEpoch() - before;
        // Without a shift the row would pass without testing anything, and one that is no whole
        // hour could not be matched.
        QVERIFY2(shift != 0 && shift % 3600 == 0, qPrintable(QString::number(shift)));
    }

    QString found;
    for (const QDate& date : ImportRecord::load(record).importedOn(paths))
        found += date == ImportDay ? u'1' : u'0';
    QCOMPARE(found, known);

    // The refresh's way comes to the same.
    ImportRecordFile kept(record);
    QStringList listed;
    // Searches the card from DCIM, which finds the files by itself instead of being told their
    // paths.
    const std::vector<QDate> dates =
        searchFor(card.filePath(QStringLiteral("DCIM")), QStringLiteral("JPG"), kept, listed);
    QString foundBySearch;
    // The search may list files in another order than paths, so each is looked up by its path. For
    // a path not listed the index is -1, which at() turns into an exception instead of reading
    // outside the vector.
    for (const QString& path : std::as_const(paths))
        foundBySearch += dates.at(size_t(listed.indexOf(path))) == ImportDay ? u'1' : u'0';
    QCOMPARE(foundBySearch, known);
#endif
}

// These tests start no copy of their own program, so the usual main without a window system is
// enough.
QTEST_GUILESS_MAIN(TestImportRecord)
#include "test_import_record.moc"
