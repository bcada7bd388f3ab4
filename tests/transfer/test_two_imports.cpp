// Two imports at once into one folder of a drive whose rename may replace
// (exFAT, FAT through FUSE): two Ordavo processes move two cards whose
// pictures have the same names. Each picture must end up either still on its
// card or in the archive with its own bytes, and each report must say which.
#include "TransferFixture.h"
#include "tests/common/ScratchFileSystem.h"
#include "transfer/FileSystemCalls.h"
#include "transfer/TransferEngine.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <cstdio>

using namespace TransferFixture;
using Kind = ScratchFileSystem::Kind;

Q_DECLARE_METATYPE(ScratchFileSystem::Kind)

namespace {

// Both imports start together and take the names in one order, so nearly
// every name is contested; each contested name tries the look-then-rename once.
// FAT looks names up one entry after another, so the work grows with the
// square of the count: a few dozen contested names prove what hundreds would.
constexpr int Pictures = 40;
// A slow drive: the time between the look whether a name is free and the
// rename grows, and with it the chance that another import comes between.
constexpr int RenameDelayMs = 10;
const char* const ImportArgument = "--import";
const char* const ReadyLine = "ready";

QByteArray picture(int card, int number)
{
    return pattern(3000 + number, quint32(card * 1000 + number));
}

QString pictureName(int number)
{
    return QStringLiteral("IMG_%1.JPG").arg(number, 4, 10, QChar(u'0'));
}

// The second process: moves the sources named in a file (one a line) into
// the destination and writes "failed <index>" for each file not transferred.
// It says "ready" and starts when a line comes in, so that both start at once.
int importAsSecondProcess(const QString& listFile, const QString& destination)
{
    QFile list(listFile);
    if (!list.open(QIODevice::ReadOnly))
        return 2;
    const QStringList sources = QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts);
    FileSystemCalls::delayCall(FileSystemCalls::Call::Rename, std::chrono::milliseconds(RenameDelayMs));
    TransferEngine engine(TransferEngine::Mode::Move, sources, destination);
    std::printf("%s\n", ReadyLine);
    std::fflush(stdout);
    for (int c = std::getchar(); c != '\n'; c = std::getchar()) {
        if (c == EOF)
            return 2;
    }
    const TransferResult result = engine.run();
    for (const TransferFailure& failure : result.failures)
        std::printf("failed %d\n", failure.index);
    std::printf("transferred %d\n", result.transferred);
    return 0;
}

} // namespace

class TestTwoImports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameNamesIntoOneFolder_data();
    void sameNamesIntoOneFolder();
};

void TestTwoImports::sameNamesIntoOneFolder_data()
{
    QTest::addColumn<Kind>("kind");
    for (const Kind kind : {Kind::Exfat, Kind::Fat32})
        QTest::addRow("%s", qPrintable(ScratchFileSystem::name(kind))) << kind;
}

void TestTwoImports::sameNamesIntoOneFolder()
{
    QFETCH(Kind, kind);
    ScratchFileSystem drive(kind, 64);
    REQUIRE_SCRATCH(drive);
    const QString dest = drive.filePath(QStringLiteral("Bilder/2026-12-14/"));

    TestDir cards[2];
    QProcess imports[2];
    for (int c = 0; c < 2; ++c) {
        QStringList sources;
        for (int i = 1; i <= Pictures; ++i) {
            sources << cards[c].file(pictureName(i));
            QVERIFY(writeFile(sources.last(), picture(c, i)));
        }
        const QString listFile = cards[c].file(QStringLiteral("list.txt"));
        QFile list(listFile);
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(sources.join(u'\n').toUtf8());
        list.close();
        imports[c].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        imports[c].start(QCoreApplication::applicationFilePath(),
                         {QString::fromLatin1(ImportArgument), listFile, dest});
    }
    for (QProcess& import : imports) {
        while (!import.canReadLine())
            QVERIFY(import.waitForReadyRead(60'000));
        QCOMPARE(import.readLine().trimmed(), QByteArray(ReadyLine));
    }
    for (QProcess& import : imports) {
        import.write("\n");
        QVERIFY(import.waitForBytesWritten(60'000));
    }
    QSet<int> failed[2];
    for (int c = 0; c < 2; ++c) {
        QVERIFY(imports[c].waitForFinished(300'000));
        QCOMPARE(imports[c].exitCode(), 0);
        for (const QByteArray& line : imports[c].readAllStandardOutput().split('\n')) {
            if (line.startsWith("failed "))
                failed[c].insert(line.mid(7).toInt() + 1);
        }
    }

    // A picture is lost when it is neither on its card nor in the archive with
    // its own bytes; a report is false when it calls a picture transferred
    // that is not in the archive with its own bytes, or one not transferred
    // that is not on its card as it was.
    int lost = 0, falseReports = 0, inArchive = 0;
    for (int c = 0; c < 2; ++c) {
        for (int i = 1; i <= Pictures; ++i) {
            const QByteArray data = picture(c, i);
            const bool onCard = contents(cards[c].file(pictureName(i))) == data;
            const bool archived = contents(dest + pictureName(i)) == data;
            lost += !onCard && !archived;
            // A drive that saves only when ejected (fusefat) keeps originals
            // of files that are moved.
            falseReports += failed[c].contains(i) ? !onCard : !archived;
            inArchive += archived;
        }
    }
    qInfo("%s: %d of %d pictures moved, %d lost, %d false reports", qPrintable(ScratchFileSystem::name(kind)),
          inArchive, 2 * Pictures, lost, falseReports);
    QCOMPARE(lost, 0);
    QCOMPARE(falseReports, 0);
    // One of each name, and nothing else left in the folder.
    QCOMPARE(inArchive, Pictures);
    QCOMPARE(entries(dest).size(), Pictures);
}

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], ImportArgument) == 0) {
        QCoreApplication app(argc, argv);
        return importAsSecondProcess(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestTwoImports test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_two_imports.moc"
