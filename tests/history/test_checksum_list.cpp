/*
 * Runs imports with a ChecksumList listening, or feeds one directly through placed() and
 * finished(), and then judges the list left in the target folder. The judge is xxh128sum -c run in
 * that folder, the names read back from the list, or a comparison of exact bytes. Later imports
 * use a new ChecksumList, so earlier lines can come only from the list on disk. The program also
 * plays a second part: with ORDAVO_TEST_LIST_WRITER set, main() writes a list as a child process
 * and runs no tests.
 */
#include "common/TestDir.h"
#include "history/ChecksumList.h"
#include "history/ImportRecord.h"
#include "history/ImportRecordWriter.h"
#include "platform/FileNames.h"
#include "transfer/FileDescriptor.h"
#include "transfer/FileSystemCalls.h"
#include "transfer/FolderLock.h"
#include "transfer/TransferEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSemaphore>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <thread>
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

// Ordavo.xxh128 beside the copies, checked with the xxh128sum tool itself.
class TestChecksumList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void checkedByTheTool_data();
    void checkedByTheTool();
    void onlyWhatIsThere_data();
    void onlyWhatIsThere();
    void lineBreakInAName();
    void nameThatIsNoUtf8();
    void threeImportsIntoOneFolder();
    void notWritten_data();
    void notWritten();
    void twoImportsIntoOneFolder();
};

namespace {

// Shared by the child, which writes this many lines, and by the parent, which expects twice as
// many from its two children: 300.
constexpr int ListWriterFiles = 150;

struct Tool
{
    // Stays -1 when the tool did not run to its end, so a comparison with 0 fails then too.
    int exitCode = -1;
    QString output;
};

// The tool is a Linux program: the tests that run it are left out where it
// is not installed, and under wine.
#define REQUIRE_TOOL()                                                                                       \
    do {                                                                                                     \
        if (QStandardPaths::findExecutable(QStringLiteral("xxh128sum")).isEmpty())                           \
            QSKIP("xxh128sum is not installed (Debian package xxhash)");                                     \
    } while (false)

// xxh128sum -c Ordavo.xxh128, run in the folder.
Tool check(const QString& folder)
{
    QProcess tool;
    // The list holds bare names without a folder, so the tool must run in the folder itself to
    // find the copies.
    tool.setWorkingDirectory(folder);
    tool.start(QStringLiteral("xxh128sum"),
               {QStringLiteral("-c"), QString::fromLatin1(ChecksumList::FileName)});
    // Also false when the tool could not be started; the caller then gets exit code -1 and no
    // output.
    if (!tool.waitForFinished())
        return {};
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput())};
}

// The lines the tool prints for a list where every file is well.
QString allOk(QStringList names)
{
    // Keeps the order of the names, so a comparison with the tool's output checks the order of the
    // list as well.
    QString text;
    for (const QString& name : names)
        text += name + QStringLiteral(": OK\n");
    return text;
}

// Creates the files on the card and returns their full paths, or an empty list if one cannot be
// created. The seed decides the bytes: the same seed and names give the same files again, another
// seed gives other bytes under whatever names.
QStringList makeCard(const TestDir& card, const QString& folder, const QStringList& names, int seed)
{
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        const QString relative = folder + u'/' + names[i];
        // With seed 1 the first file is "100" 300 times, 900 bytes, and the second "101" 301
        // times. The contents are digits throughout, which checkedByTheTool() relies on when it
        // damages a copy.
        if (!card.createFile(relative, QByteArray::number(seed * 100 + i).repeated(300 + i)))
            return {};
        paths.append(card.file(relative));
    }
    return paths;
}

QString listPath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(ChecksumList::FileName));
}

// A file that cannot be opened reads as empty, so a missing list shows up as a list without lines.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names in a list, in its order.
QStringList listedNames(const QString& folder)
{
    QStringList names;
    for (const QByteArray& line : contents(listPath(folder)).split('\n')) {
        // A line is 32 hex digits, two blanks and the name, so the name starts at 34. This holds
        // for plain lines; an escaped one has a backslash in front and would be off by one.
        if (!line.isEmpty())
            names.append(QString::fromUtf8(line.mid(34)));
    }
    return names;
}

// Sets just the low half of the hash; the high half keeps its default of zero, which the expected
// line in nameThatIsNoUtf8() counts on.
TransferredFile fileIn(const QString& folder, const QString& name, quint64 hash)
{
    TransferredFile file;
    file.folder = folder;
    file.name = name;
    file.hashLow = hash;
    return file;
}

// Holds a folder's lock from a thread of its own, as another import would.
class LockHolder
{
public:
    explicit LockHolder(const QString& folder)
        : m_thread([this, folder] {
              const Fd dir(FileSystemCalls::openAt(AT_FDCWD, FileNames::encode(folder).constData(),
                                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
              // The lock lives as long as this thread waits below. It is declared after the
              // descriptor it uses and so goes before it.
              const FolderLock lock(dir.get());
              m_held.release();
              m_release.acquire();
          })
    {
        // Waits until the thread has come past the lock; without this the test could start writing
        // before the folder is held.
        m_held.acquire();
    }
    ~LockHolder()
    {
        // The release must come before the join, as the thread sleeps until it gets it and the
        // join would wait for ever.
        m_release.release();
        m_thread.join();
    }
    // The thread holds a pointer to this object, so it can be neither copied nor assigned.
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    // Both semaphores are declared before the thread: members are built in this order, and the
    // thread uses them as soon as it starts.
    QSemaphore m_held;
    QSemaphore m_release;
    std::thread m_thread;
};

TransferResult transfer(const QStringList& sources, const QString& target, bool move = false)
{
    // Declared before the engine, which is given its address, so it is still there when the engine
    // goes.
    ChecksumList list;
    TransferEngine engine(move ? TransferEngine::Mode::Move : TransferEngine::Mode::Copy, sources, target);
    engine.addListener(&list);
    return engine.run();
}

} // namespace

void TestChecksumList::cleanup()
{
    // Runs after each data row too. A failed check returns from a test at once, and a fault left
    // set would then strike in the next one.
    FileSystemCalls::clearFaults();
}

void TestChecksumList::checkedByTheTool_data()
{
    QTest::addColumn<QStringList>("first");  // the first import into the folder
    QTest::addColumn<QStringList>("second"); // a later import into the same folder
    QTest::addColumn<bool>("move");

    const QStringList plain{"IMG_0001.JPG", "IMG_0002.CR2", "MVI_0003.MOV"};
    QTest::addRow("one import") << plain << QStringList{} << false;
    // Blanks at the start and in the middle, umlauts and a backslash must all reach the tool
    // unchanged, as it opens the files by the names it reads.
    QTest::addRow("umlauts and blanks")
        << QStringList{"Straße am Fluß.JPG", "Ölmühle  2.jpg", " führendes Leerzeichen.JPG", "a\\b.JPG"}
        << QStringList{} << false;
    QTest::addRow("two imports into one folder")
        << plain << QStringList{"IMG_0004.JPG", "IMG_0005.JPG"} << false;
    // The second import has the names and bytes of the first, so the list is to stay at three
    // lines, not grow to six.
    QTest::addRow("the same card again") << plain << plain << false;
    QTest::addRow("moved by a rename") << plain << QStringList{"IMG_0004.JPG"} << true;
}

void TestChecksumList::checkedByTheTool()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(bool, move);
    REQUIRE_TOOL();

    TestDir card;
    // The target lies in the same temporary folder as the card, so a move can be done by renaming.
    const QString target = card.file(QStringLiteral("Archiv/2026-12-14"));
    const TransferResult one = transfer(makeCard(card, QStringLiteral("DCIM/100"), first, 1), target, move);
    QVERIFY(one.failures.isEmpty());
    Tool tool = check(target);
    QCOMPARE(tool.output, allOk(first));
    QCOMPARE(tool.exitCode, 0);

    // What the list should hold, in order: the first import's names, then those of the second that
    // are new.
    QStringList all = first;
    if (!second.isEmpty()) {
        const TransferResult two = transfer(
            makeCard(card, QStringLiteral("DCIM/101"), second, second == first ? 1 : 2), target, move);
        QVERIFY(two.failures.isEmpty());
        for (const QString& name : second) {
            if (!all.contains(name))
                all.append(name);
        }
        tool = check(target);
        QCOMPARE(tool.output, allOk(all));
        QCOMPARE(tool.exitCode, 0);
    }
    // The copies and the list itself, nothing more. Hidden files are counted so that a leftover
    // working file would be seen.
    QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), all.size() + 1);

    // One byte of one copy changed: the tool says which, and fails.
    const QString damaged = target + u'/' + all.last();
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The copy has at least 900 bytes, all digits, so a "#" at offset 10 is sure to change it
    // while the size stays the same.
    QVERIFY(file.seek(10));
    QVERIFY(file.putChar('#'));
    // Closing writes out the buffered byte; the tool would otherwise still read the old contents.
    file.close();
    tool = check(target);
    QVERIFY(tool.output.contains(all.last() + QStringLiteral(": FAILED\n")));
    QCOMPARE(tool.output.count(QStringLiteral(": OK\n")), all.size() - 1);
    QVERIFY(tool.exitCode != 0);
}

// Transfers that do not go through: the list names only the files that are
// in the folder under their names and verified.
void TestChecksumList::onlyWhatIsThere_data()
{
    QTest::addColumn<int>("damagedCheck"); // the n-th read-back call (two a file) finds a byte changed
    QTest::addColumn<int>("cancelAfter");  // files done before the cancel; 0: none
    QTest::addRow("a copy fails its check") << 3 << 0;
    QTest::addRow("cancelled after some files") << 0 << 5;
}

void TestChecksumList::onlyWhatIsThere()
{
    QFETCH(int, damagedCheck);
    QFETCH(int, cancelAfter);
    REQUIRE_TOOL();

    TestDir card;
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names.append(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')));
    const QStringList sources = makeCard(card, QStringLiteral("DCIM"), names, 3);
    const QString target = card.file(QStringLiteral("Archiv"));
    if (damagedCheck > 0)
        FileSystemCalls::damageReadBack(damagedCheck, FileSystemCalls::Damage::FlipByte);
    std::atomic<bool> cancel{false};
    ChecksumList list;
    TransferEngine engine(TransferEngine::Mode::Copy, sources, target);
    engine.addListener(&list);
    engine.setCancelFlag(&cancel);
    if (cancelAfter > 0) {
        engine.setProgressCallback([&](const TransferProgress& progress) {
            // Asks for "at least", so the cancel still comes if the count is first reported beyond
            // the wanted number.
            if (progress.filesDone >= cancelAfter)
                cancel = true;
        });
    }
    const TransferResult result = engine.run();
    // Holds for both rows: a cancelled run must report failures just as a damaged copy does.
    QVERIFY(!result.failures.isEmpty());

    QStringList there = QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // The list must have been written even though the transfer did not go through. It is taken out
    // here so that the copies alone are left to compare.
    QVERIFY(there.removeOne(QString::fromLatin1(ChecksumList::FileName)));
    QCOMPARE(there.size(), result.transferred);
    const Tool tool = check(target);
    // Zero means that no listed file is missing or different; that is why the lines below can be
    // taken to end in ": OK".
    QCOMPARE(tool.exitCode, 0);
    QStringList listed = tool.output.split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : listed)
        line.chop(4); // ": OK"
    // The list is in the order the files were added, the folder's names are sorted; both must be
    // in one order to compare.
    listed.sort();
    QCOMPARE(listed, there);
}

void TestChecksumList::lineBreakInAName()
{
    // The tool reads a name up to its line end; such a name is escaped as
    // later versions of the tool do.
    TransferredFile file;
    file.name = QStringLiteral("zwei\nZeilen\\.JPG");
    file.hashHigh = 0x00000000000000ffull;
    file.hashLow = 0x1000000000000001ull;
    // The backslash in front marks the line as escaped: the line end becomes "\n" in two
    // characters, the backslash is doubled. The high half of the hash comes first, and both halves
    // keep their leading zeros, so 0xff is written as 00000000000000ff.
    QCOMPARE(ChecksumList::line(file),
             QByteArray("\\00000000000000ff1000000000000001  zwei\\nZeilen\\\\.JPG\n"));
    // A backslash alone does not cause escaping: the name is written as it is, without a mark in
    // front.
    file.name = QStringLiteral("Straße\\1.JPG");
    QCOMPARE(ChecksumList::line(file), QByteArray("00000000000000ff1000000000000001  Straße\\1.JPG\n"));
}

void TestChecksumList::nameThatIsNoUtf8()
{
    // Names from old cameras may be bytes that are no UTF-8: the list holds
    // the very bytes, by which the tool finds the file.
    const QByteArray bytes("Bild_\xe4\xfc.JPG");
    QCOMPARE(ChecksumList::line(fileIn(QString(), FileNames::decode(bytes), 1)),
             "00000000000000000000000000000001  " + bytes + '\n');
#ifndef Q_OS_WIN
    // Placed after the check of the line, which needs no tool, so that this part still runs where
    // the tool is missing.
    REQUIRE_TOOL();
    TestDir card;
    QVERIFY(card.createDir(QStringLiteral("DCIM")));
    // The path is put together as bytes, so that the two bytes that are no UTF-8 reach the file
    // system as they are.
    const QByteArray source = QFile::encodeName(card.file(QStringLiteral("DCIM/"))) + bytes;
    const int fd = ::open(source.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "Bild", 4), ssize_t(4));
    ::close(fd);
    const QString target = card.file(QStringLiteral("Archiv"));
    const TransferResult result = transfer({FileNames::decode(source)}, target);
    QCOMPARE(result.transferred, 1);
    // Not done through check(), which reads the output as UTF-8 and would lose the two bytes
    // compared here.
    QProcess tool;
    tool.setWorkingDirectory(target);
    tool.start(QStringLiteral("xxh128sum"),
               {QStringLiteral("-c"), QString::fromLatin1(ChecksumList::FileName)});
    QVERIFY(tool.waitForFinished());
    QCOMPARE(tool.readAllStandardOutput(), bytes + ": OK\n");
    QCOMPARE(tool.exitCode(), 0);
#endif
}

void TestChecksumList::threeImportsIntoOneFolder()
{
    // Each later import adds its files to the list the first one began.
    TestDir card;
    const QString target = card.file(QStringLiteral("Archiv/2026-12-14"));
    QStringList all;
    for (int import = 0; import < 3; ++import) {
        QStringList names;
        for (int i = 0; i < 3; ++i)
            names.append(QStringLiteral("IMG_%1%2.JPG").arg(import).arg(i));
        const TransferResult result =
            transfer(makeCard(card, QStringLiteral("DCIM/10%1").arg(import), names, import + 1), target);
        QVERIFY(result.failures.isEmpty());
        all += names;
        // Compared after each import and in order: new lines go behind the old ones, and none of
        // the old ones is lost. After the second import the list runs from IMG_00.JPG to
        // IMG_12.JPG.
        QCOMPARE(listedNames(target), all);
    }
}

// A list that cannot be written is told so and keeps what it held; the
// next import writes the lines then left out.
void TestChecksumList::notWritten_data()
{
    // Chooses in notWritten() what stands in the way; the second column is the reason the user is
    // then told.
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");

    QTest::addRow("the list cannot be read whole")
        << "read"
        << "die vorhandene Liste ist nicht ganz lesbar (Ein-/Ausgabefehler)";
    QTest::addRow("the new list cannot take its name") << "rename"
                                                       << "Schreibfehler im Ziel (Ein-/Ausgabefehler)";
    QTest::addRow("another import holds the folder") << "lock"
                                                     << "ein anderes Programm schreibt sie gerade";
#ifdef Q_OS_WIN
    QTest::addRow("another program has the list open")
        << "open"
        << "die vorhandene Liste ist schreibgeschützt oder in einem anderen Programm geöffnet";
#else
    // The lock must belong to the folder itself and not to the path it was opened by, or an import
    // coming through a link would not be noticed.
    QTest::addRow("another import holds the folder through a link")
        << "lock through link"
        << "ein anderes Programm schreibt sie gerade";
#endif
}

void TestChecksumList::notWritten()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);

    TestDir archive;
    QVERIFY(archive.createDir(QStringLiteral("2026-12-14")));
    const QString folder = archive.file(QStringLiteral("2026-12-14"));
    const QByteArray before = ChecksumList::line(fileIn(folder, QStringLiteral("ALT.JPG"), 7));
    QVERIFY(archive.createFile(QStringLiteral("2026-12-14/") + QString::fromLatin1(ChecksumList::FileName),
                               before));
    {
        // Lives to the end of this block, so the folder is free again when the next import writes
        // below.
        std::optional<LockHolder> holder;
        QFile heldOpen(listPath(folder));
        if (obstacle == u"read")
            FileSystemCalls::failCall(FileSystemCalls::Call::Read, 1, EIO);
        else if (obstacle == u"rename")
            FileSystemCalls::failCall(FileSystemCalls::Call::Rename, 1, EIO);
        else if (obstacle == u"lock")
            holder.emplace(folder);
        else if (obstacle == u"lock through link") {
            QVERIFY(archive.createLink(folder, QStringLiteral("Verknüpfung")));
            holder.emplace(archive.file(QStringLiteral("Verknüpfung")));
        } else if (obstacle == u"open")
            QVERIFY(heldOpen.open(QIODevice::ReadOnly));

        ChecksumList list(std::chrono::milliseconds(300));
        list.placed(fileIn(folder, QStringLiteral("NEU.JPG"), 8));
        // Returns normally although the list could not be written; what went wrong is found in
        // problems().
        list.finished();
        // The faults must be gone before the second import below, which is to succeed.
        FileSystemCalls::clearFaults();
        QCOMPARE(list.problems(),
                 QStringList{QStringLiteral("Prüfsummenliste „%1“ konnte nicht geschrieben werden: %2")
                                 .arg(QDir::toNativeSeparators(listPath(folder)), reason)});
        // Byte for byte the old list: neither cut short nor partly replaced by the failed attempt.
        QCOMPARE(contents(listPath(folder)), before);
    }
    // Nothing left behind but the list.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             QStringList{QString::fromLatin1(ChecksumList::FileName)});

    // A new object that knows nothing of the failed one; ALT.JPG can reach its list only from the
    // file on disk.
    ChecksumList next;
    next.placed(fileIn(folder, QStringLiteral("NEU.JPG"), 8));
    next.finished();
    QCOMPARE(next.problems(), QStringList());
    QCOMPARE(listedNames(folder), (QStringList{"ALT.JPG", "NEU.JPG"}));
}

void TestChecksumList::twoImportsIntoOneFolder()
{
    // Two programs adding to one folder's list at the same moment, each
    // writing it again and again: every line of both stays.
    QTemporaryDir folder;
    // The test starts its own program again; the environment variables set below turn it into a
    // list writer.
    const QString program = QCoreApplication::applicationFilePath();
    QList<QProcess*> writers;
    for (const char* who : {"a", "b"}) {
        // Owned by the test object, so the processes are not destroyed if a check below returns
        // early.
        auto* writer = new QProcess(this);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ORDAVO_TEST_LIST_WRITER"), QString::fromLatin1(who));
        environment.insert(QStringLiteral("ORDAVO_TEST_LIST_FOLDER"), folder.path());
        writer->setProcessEnvironment(environment);
        writer->start(program, {});
        writers.append(writer);
    }
    // Both children were started before the first wait, so they write at the same time.
    for (QProcess* writer : std::as_const(writers)) {
        QVERIFY(writer->waitForFinished(120000));
        // Says that the child ran to its end; whether its lines are there is seen from the list
        // itself.
        QCOMPARE(writer->exitCode(), 0);
    }
    QFile list(QDir(folder.path()).filePath(QString::fromLatin1(ChecksumList::FileName)));
    QVERIFY(list.open(QIODevice::ReadOnly));
    // Trimmed first, since the line end of the last line would otherwise yield an empty entry.
    const QList<QByteArray> lines = list.readAll().trimmed().split('\n');
    // 300 different lines show that neither child overwrote the other's; the count after it shows
    // that no line is there twice.
    QCOMPARE(QSet<QByteArray>(lines.begin(), lines.end()).size(), 2 * ListWriterFiles);
    QCOMPARE(lines.size(), 2 * ListWriterFiles);
}

// The child of twoImportsIntoOneFolder: lists its files one by one, writing
// the whole list each time.
static int writeListAsChild(const QByteArray& who, const QString& folder)
{
    ChecksumList list;
    for (int i = 0; i < ListWriterFiles; ++i) {
        TransferredFile file;
        file.folder = folder;
        // The letter keeps the two children's lines apart: a_5.JPG and b_5.JPG carry the same
        // hash.
        file.name = QStringLiteral("%1_%2.JPG").arg(QString::fromLatin1(who)).arg(i);
        file.hashLow = quint64(i);
        list.placed(file);
        list.finished();
    }
    return 0;
}

int main(int argc, char** argv)
{
    // Asked before any test runs. A child returns from this branch, so it never comes to start
    // children of its own.
    const QByteArray who = qgetenv("ORDAVO_TEST_LIST_WRITER");
    if (!who.isEmpty()) {
        QCoreApplication app(argc, argv);
        return writeListAsChild(who, qEnvironmentVariable("ORDAVO_TEST_LIST_FOLDER"));
    }
    QCoreApplication app(argc, argv);
    TestChecksumList test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_checksum_list.moc"
