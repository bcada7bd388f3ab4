#include "common/TestDir.h"
#include "history/ChecksumList.h"
#include "transfer/FileSystemCalls.h"
#include "transfer/TransferEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Ordavo.xxh128 beside the copies, checked with the xxh128sum tool itself.
class TestChecksumList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void checkedByTheTool_data();
    void checkedByTheTool();
    void onlyWhatIsThere_data();
    void onlyWhatIsThere();
    void lineBreakInAName();
    void twoImportsIntoOneFolder();
};

namespace {

constexpr int ListWriterFiles = 150;

struct Tool
{
    int exitCode = -1;
    QString output;
};

// xxh128sum -c Ordavo.xxh128, run in the folder.
Tool check(const QString& folder)
{
    QProcess tool;
    tool.setWorkingDirectory(folder);
    tool.start(QStringLiteral("xxh128sum"),
               {QStringLiteral("-c"), QString::fromLatin1(ChecksumList::FileName)});
    if (!tool.waitForFinished())
        return {};
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput())};
}

// The lines the tool prints for a list where every file is well.
QString allOk(QStringList names)
{
    QString text;
    for (const QString& name : names)
        text += name + QStringLiteral(": OK\n");
    return text;
}

QStringList makeCard(const TestDir& card, const QString& folder, const QStringList& names, int seed)
{
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        const QString relative = folder + u'/' + names[i];
        if (!card.createFile(relative, QByteArray::number(seed * 100 + i).repeated(300 + i)))
            return {};
        paths.append(card.file(relative));
    }
    return paths;
}

TransferResult transfer(const QStringList& sources, const QString& target, bool move = false)
{
    ChecksumList list;
    TransferEngine engine(move ? TransferEngine::Mode::Move : TransferEngine::Mode::Copy, sources, target);
    engine.addListener(&list);
    return engine.run();
}

} // namespace

void TestChecksumList::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xxh128sum")).isEmpty())
        QSKIP("xxh128sum is not installed (Debian package xxhash)");
}

void TestChecksumList::cleanup()
{
    FileSystemCalls::clearFaults();
}

void TestChecksumList::checkedByTheTool_data()
{
    QTest::addColumn<QStringList>("first");  // the first import into the folder
    QTest::addColumn<QStringList>("second"); // a later import into the same folder
    QTest::addColumn<bool>("move");

    const QStringList plain{"IMG_0001.JPG", "IMG_0002.CR2", "MVI_0003.MOV"};
    QTest::addRow("one import") << plain << QStringList{} << false;
    QTest::addRow("umlauts and blanks")
        << QStringList{"Straße am Fluß.JPG", "Ölmühle  2.jpg", " führendes Leerzeichen.JPG", "a\\b.JPG"}
        << QStringList{} << false;
    QTest::addRow("two imports into one folder")
        << plain << QStringList{"IMG_0004.JPG", "IMG_0005.JPG"} << false;
    QTest::addRow("the same card again") << plain << plain << false;
    QTest::addRow("moved by a rename") << plain << QStringList{"IMG_0004.JPG"} << true;
}

void TestChecksumList::checkedByTheTool()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(bool, move);

    TestDir card;
    const QString target = card.file(QStringLiteral("Archiv/2026-12-14"));
    const TransferResult one = transfer(makeCard(card, QStringLiteral("DCIM/100"), first, 1), target, move);
    QVERIFY(one.failures.isEmpty());
    Tool tool = check(target);
    QCOMPARE(tool.output, allOk(first));
    QCOMPARE(tool.exitCode, 0);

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
    QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), all.size() + 1);

    // One byte of one copy changed: the tool says which, and fails.
    const QString damaged = target + u'/' + all.last();
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(10));
    QVERIFY(file.putChar('#'));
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
            if (progress.filesDone >= cancelAfter)
                cancel = true;
        });
    }
    const TransferResult result = engine.run();
    QVERIFY(!result.failures.isEmpty());

    QStringList there = QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QVERIFY(there.removeOne(QString::fromLatin1(ChecksumList::FileName)));
    QCOMPARE(there.size(), result.transferred);
    const Tool tool = check(target);
    QCOMPARE(tool.exitCode, 0);
    QStringList listed = tool.output.split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : listed)
        line.chop(4); // ": OK"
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
    QCOMPARE(ChecksumList::line(file),
             QByteArray("\\00000000000000ff1000000000000001  zwei\\nZeilen\\\\.JPG\n"));
    file.name = QStringLiteral("Straße\\1.JPG");
    QCOMPARE(ChecksumList::line(file), QByteArray("00000000000000ff1000000000000001  Straße\\1.JPG\n"));
}

void TestChecksumList::twoImportsIntoOneFolder()
{
    // Two programs adding to one folder's list at the same moment, each
    // writing it again and again: every line of both stays.
    QTemporaryDir folder;
    const QString program = QCoreApplication::applicationFilePath();
    QList<QProcess*> writers;
    for (const char* who : {"a", "b"}) {
        auto* writer = new QProcess(this);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ORDAVO_TEST_LIST_WRITER"), QString::fromLatin1(who));
        environment.insert(QStringLiteral("ORDAVO_TEST_LIST_FOLDER"), folder.path());
        writer->setProcessEnvironment(environment);
        writer->start(program, {});
        writers.append(writer);
    }
    for (QProcess* writer : std::as_const(writers)) {
        QVERIFY(writer->waitForFinished(120000));
        QCOMPARE(writer->exitCode(), 0);
    }
    QFile list(QDir(folder.path()).filePath(QString::fromLatin1(ChecksumList::FileName)));
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = list.readAll().trimmed().split('\n');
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
        file.name = QStringLiteral("%1_%2.JPG").arg(QString::fromLatin1(who)).arg(i);
        file.hashLow = quint64(i);
        list.placed(file);
        list.finished();
    }
    return 0;
}

int main(int argc, char** argv)
{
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
