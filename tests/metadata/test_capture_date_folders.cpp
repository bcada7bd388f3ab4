// Transfers whose files go to folders named from the moment each was taken.
#include "DatedPhoto.h"
#include "MediaFixtures.h"
#include "common/PatternSettings.h"
#include "common/TestDir.h"
#include "metadata/MediaCaptureDate.h"
#include "platform/SysUtils.h"
#include "transfer/CaptureDateFolders.h"
#include "transfer/TransferEngine.h"

#include <QDirIterator>
#include <QTest>
#include <atomic>

using namespace MediaFixtures;
using Mode = TransferEngine::Mode;

// Registers the nested enum as a meta-type so that folderPerDay_data can use it as a column type
// and QFETCH can read it back. It has to stand at global scope, ahead of that use.
Q_DECLARE_METATYPE(TransferEngine::Mode)

namespace {

// Passed to photo() together with the date a test wants. The expected folders follow that second
// date, which has the same 19-character form.
const QByteArray OriginalDate = "2024:05:17 21:14:03";

// The result is a moment in the zone the process runs in, so the same arguments mean another UTC
// moment under another TZ. initTestCase checks the zone before any row relies on it.
QDateTime local(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

// The real reader, counting how often it is asked.
class CountingReader final : public CaptureDateReader
{
public:
    // Counts before forwarding, so a call that finds no date is counted as well.
    std::optional<QDateTime> captureDate(const QString& path) const override
    {
        ++asked;
        return m_real.captureDate(path);
    }
    // Mutable because the override is const, and atomic so the count stays right from whichever
    // thread the reader is called.
    mutable std::atomic<int> asked = 0;

private:
    MediaCaptureDate m_real;
};

// A card from New Year's Eve: photos a second before and at midnight, a
// video of the next morning, a photo without a date, and a second camera
// folder holding a name the first one has too.
struct Card
{
    TestDir dir;
    // sources and data run in parallel: data[i] holds the bytes written to sources[i]. The index
    // of a TransferFailure is checked against the same positions.
    QStringList sources;
    QList<QByteArray> data;
    QString archive;
    // Shared, because each CaptureDateFolders made by engine() gets this same reader while the
    // test still reads its count afterwards.
    std::shared_ptr<CountingReader> reader = std::make_shared<CountingReader>();

    // The order of the add() calls fixes the indexes 0 to 4 that the tests use, so a new file
    // belongs at the end, and the expected counts of 5 change with it.
    Card()
    {
        add(QStringLiteral("DCIM/100CANON/IMG_0001.JPG"),
            photo("original.jpg", OriginalDate, "2024:12:31 23:59:59"));
        add(QStringLiteral("DCIM/100CANON/IMG_0002.JPG"),
            photo("original.jpg", OriginalDate, "2025:01:01 00:00:00"));
        add(QStringLiteral("DCIM/100CANON/MVI_0003.MP4"), video(local(2025, 1, 1, 10, 0, 0)));
        // Only this file gets its own modification time, since its folder has to come from there:
        // noon on 15 June gives 2024-06-15.
        add(QStringLiteral("DCIM/100CANON/IMG_0004.JPG"), photo("no-date.jpg"), local(2024, 6, 15, 12, 0, 0));
        // Shares its name with index 0. Named by day the two part, into 2025-01-01 and 2024-12-31;
        // with one folder for all they collide.
        add(QStringLiteral("DCIM/101CANON/IMG_0001.JPG"),
            photo("original.jpg", OriginalDate, "2025:01:01 00:00:01"));
        // Only the path is set; nothing is created here.
        archive = dir.file(QStringLiteral("Archiv"));
    }

    void add(const QString& relative, const QByteArray& bytes, const QDateTime& mtime = {})
    {
        // Without a given time the file is dated 1 March 2026, a day no capture date falls on. A
        // file sorted by modification time by mistake would show up in a folder 2026-03-01.
        dir.createFile(QStringLiteral("card/") + relative, bytes,
                       mtime.isValid() ? mtime : local(2026, 3, 1, 9, 0, 0));
        sources.append(QDir::toNativeSeparators(dir.file(QStringLiteral("card/") + relative)));
        data.append(bytes);
    }

    // With a second archive, each file lands in the same folder under both.
    TransferEngine engine(Mode mode, const QString& pattern, const QString& secondArchive = {}) const
    {
        // The folder chooser set below decides where each file goes, so this destination appears
        // in none of the expected lists.
        TransferEngine engine(mode, sources, QDir::toNativeSeparators(archive + QStringLiteral("/jetzt")));
        // Each base ends in a delimiter because the folder name is appended directly. Their order
        // matches the destinations: the first archive, then the second.
        QStringList bases{QDir::toNativeSeparators(archive) + SysUtils::PathDelimiter};
        if (!secondArchive.isEmpty()) {
            engine.setSecondDestination(QDir::toNativeSeparators(secondArchive + QStringLiteral("/jetzt")));
            bases.append(QDir::toNativeSeparators(secondArchive) + SysUtils::PathDelimiter);
        }
        const auto folders =
            std::make_shared<CaptureDateFolders>(bases, pattern, germanStyleSettings(), reader);
        // The lambda holds its own reference to the folders object, which keeps it alive after
        // this function has returned the engine.
        engine.setFolderChooser([folders](const QString& source) { return folders->folderFor(source); });
        return engine;
    }

    // Every file under the archive, "folder/name", sorted.
    QStringList archived(const QString& root = {}) const
    {
        const QString top = root.isEmpty() ? archive : root;
        QStringList files;
        // Hidden files are listed too, so a leftover beside the transferred files would break the
        // comparison with the expected list.
        QDirIterator it(top, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(top).relativeFilePath(it.next()));
        // The iterator promises no order, and the tests compare whole lists.
        files.sort();
        return files;
    }

    // Looks in the first archive only. A file that cannot be opened yields a marker text, so the
    // comparison fails visibly instead of passing for an empty file.
    QByteArray contents(const QString& relative) const
    {
        QFile file(archive + u'/' + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

} // namespace

class TestCaptureDateFolders : public QObject
{
    Q_OBJECT

private slots:
    // 3600 seconds is the winter offset of UTC+01:00; a machine running on UTC gives 0. A failure
    // here makes Qt Test skip the test functions of this class.
    void initTestCase()
    {
        // Names of folders from videos depend on the local zone: the one CTest sets.
        QVERIFY2(QDateTime(QDate(2024, 11, 10), QTime(), Qt::LocalTime).offsetFromUtc() == 3600,
                 "run with TZ=Europe/Berlin");
    }

    void folderNames_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QDateTime>("mtime");
        QTest::addColumn<QString>("expected");

        // A day that no row with a readable capture date expects, so falling back to the
        // modification time would be noticed.
        const QDateTime changed = local(2026, 3, 1, 9, 0, 0);
        const QByteArray lateNight = photo("original.jpg", OriginalDate, "2024:12:31 23:59:59");
        QTest::addRow("day of shooting") << "yyyy-mm-dd" << lateNight << changed << "2024-12-31";
        QTest::addRow("time of shooting")
            << "yyyy-mm-dd hh-nn-ss" << lateNight << changed << "2024-12-31 23-59-59";
        // Expected names are written with a forward slash; folderNames() converts them to the
        // platform's separator before comparing.
        QTest::addRow("backslash: nested folders") << "yyyy\\mm" << lateNight << changed << "2024/12";
        QTest::addRow("no date part: one folder") << "'Import'" << lateNight << changed << "Import";
        // Midnight here is 23:00 UTC on the day before, so taking the day from the UTC time would
        // give 2024-12-31.
        QTest::addRow("video") << "yyyy-mm-dd" << video(local(2025, 1, 1, 0, 0, 0)) << changed
                               << "2025-01-01";
        // The camera's day wherever it was; here is Berlin (UTC+01:00 in November).
        QTest::addRow("photo from Tokyo")
            << "yyyy-mm-dd hh" << datedPhoto("2024:11:10 03:00:00", "+09:00") << changed << "2024-11-10 03";
        // 22:00 at -05:00 is already 04:00 on 11 November in Berlin. The expected 22 on the 10th
        // shows that the offset is not used to convert the hour.
        QTest::addRow("photo from New York")
            << "yyyy-mm-dd hh" << datedPhoto("2024:11:10 22:00:00", "-05:00") << changed << "2024-11-10 22";
        QTest::addRow("photo from London")
            << "yyyy-mm-dd hh" << datedPhoto("2024:11:10 23:30:00", "+00:00") << changed << "2024-11-10 23";
        QTest::addRow("photo without offset")
            << "yyyy-mm-dd hh" << datedPhoto("2024:11:10 23:30:00") << changed << "2024-11-10 23";
        // 02:00 became 03:00 here that night; a camera that keeps its clock writes 02:30.
        QTest::addRow("photo without offset in the hour the clocks skip")
            << "yyyy-mm-dd hh-nn" << datedPhoto("2024:03:31 02:30:00") << changed << "2024-03-31 02-30";
        // 23:30 UTC is 00:30 in Berlin, so unlike a photo's time, a video's is converted and moves
        // on to the next day.
        QTest::addRow("video, UTC before midnight: the day here")
            << "yyyy-mm-dd hh" << video(QDateTime(QDate(2024, 11, 9), QTime(23, 30), Qt::UTC)) << changed
            << "2024-11-10 00";
        QTest::addRow("no capture date: modification time")
            << "yyyy-mm-dd hh" << photo("no-date.jpg") << local(2024, 6, 15, 23, 0, 0) << "2024-06-15 23";
        // Only the first 100 bytes of the photo are kept, and the date can no longer be read from
        // them.
        QTest::addRow("damaged: modification time")
            << "yyyy-mm-dd" << lateNight.left(100) << local(2024, 6, 16, 0, 0, 0) << "2024-06-16";
    }

    void folderNames()
    {
        QFETCH(QString, pattern);
        QFETCH(QByteArray, data);
        QFETCH(QDateTime, mtime);
        QFETCH(QString, expected);
        TestDir dir;
        // The video row is stored under this name as well, so its expected folder has to come from
        // the contents, not from the extension.
        QVERIFY(dir.createFile(QStringLiteral("IMG_0001.JPG"), data, mtime));
        const QString base =
            QDir::toNativeSeparators(dir.file(QStringLiteral("Archiv"))) + SysUtils::PathDelimiter;
        // Under each target the same folder.
        const QString second =
            QDir::toNativeSeparators(dir.file(QStringLiteral("Zweites Archiv"))) + SysUtils::PathDelimiter;
        const CaptureDateFolders folders({base, second}, pattern, germanStyleSettings(),
                                         std::make_shared<MediaCaptureDate>());
        const QString folder = QDir::toNativeSeparators(expected) + SysUtils::PathDelimiter;
        // The answer has one full path per base, in the order of the bases, each ending in a
        // delimiter.
        QCOMPARE(folders.folderFor(dir.file(QStringLiteral("IMG_0001.JPG"))),
                 (QStringList{base + folder, second + folder}));
    }

    // One transfer across midnight fills a folder per day, under both
    // archives; a file without a date goes by its modification time; two
    // files of one name go to the folders of their days. Each file's date is
    // read once.
    void folderPerDay_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addRow("copy") << Mode::Copy;
        QTest::addRow("move") << Mode::Move;
    }

    void folderPerDay()
    {
        QFETCH(Mode, mode);
        Card card;
        const QString second = card.dir.file(QStringLiteral("Sicherung"));
        TransferEngine engine = card.engine(mode, QStringLiteral("yyyy-mm-dd"), second);
        const TransferResult result = engine.run();
        QVERIFY(result.failures.isEmpty());
        QCOMPARE(result.transferred, 5);
        // Five files under two archives would make ten calls if the date were read once per
        // target.
        QCOMPARE(card.reader->asked.load(), 5);
        const QStringList expected = {"2024-06-15/IMG_0004.JPG", "2024-12-31/IMG_0001.JPG",
                                      "2025-01-01/IMG_0001.JPG", "2025-01-01/IMG_0002.JPG",
                                      "2025-01-01/MVI_0003.MP4"};
        QCOMPARE(card.archived(), expected);
        QCOMPARE(card.archived(second), expected);
        // Both files are called IMG_0001.JPG, so only their bytes prove that index 0 and index 4
        // were not swapped.
        QCOMPARE(card.contents(QStringLiteral("2024-12-31/IMG_0001.JPG")), card.data[0]);
        QCOMPARE(card.contents(QStringLiteral("2025-01-01/IMG_0001.JPG")), card.data[4]);
        QCOMPARE(card.contents(QStringLiteral("2025-01-01/MVI_0003.MP4")), card.data[2]);
        QCOMPARE(QFileInfo(card.archive + QStringLiteral("/2024-06-15/IMG_0004.JPG")).lastModified(),
                 local(2024, 6, 15, 12, 0, 0));
        // The sources are still there after a copy and gone after a move.
        for (const QString& source : card.sources)
            QCOMPARE(QFileInfo::exists(source), mode == Mode::Copy);
    }

    // Failures keep their place in the whole list: the second IMG_0001.JPG
    // in one folder, a file of the same name with other bytes already there.
    void failuresInListOrder()
    {
        Card card;
        // Has to exist before the engine runs, so that index 1 meets a different file under its
        // own name.
        QVERIFY(card.dir.createFile(QStringLiteral("Archiv/Import/IMG_0002.JPG"), "another picture"));
        // The quoted pattern has no date part, so all five files go to one folder and indexes 0
        // and 4 compete for the same name.
        TransferEngine engine = card.engine(Mode::Copy, QStringLiteral("'Import'"));
        const TransferResult result = engine.run();
        // Indexes 0, 2 and 3 get through; neither failure stops the files after it.
        QCOMPARE(result.transferred, 3);
        QCOMPARE(result.failures.size(), 2);
        QCOMPARE(result.failures[0].index, 1);
        QCOMPARE(result.failures[0].source, card.sources[1]);
        QCOMPARE(result.failures[0].problem, TransferProblem::ExistsDifferent);
        QCOMPARE(result.failures[1].index, 4);
        QCOMPARE(result.failures[1].source, card.sources[4]);
        QCOMPARE(result.failures[1].problem, TransferProblem::SameNameTwice);
        QCOMPARE(card.contents(QStringLiteral("Import/IMG_0002.JPG")), QByteArray("another picture"));
    }

    // Progress runs over the whole list; a cancel in the first folder leaves
    // the later folders unmade and their files reported as cancelled.
    void progressAndCancel()
    {
        Card card;
        TransferEngine engine = card.engine(Mode::Copy, QStringLiteral("yyyy-mm-dd"));
        // The engine is given only the address, so the flag has to live until run() has returned.
        std::atomic<bool> cancel = false;
        QList<TransferProgress> seen;
        engine.setCancelFlag(&cancel);
        engine.setProgressCallback([&](const TransferProgress& progress) {
            seen.append(progress);
            // Cancelling from within the callback makes the stop predictable: it comes right after
            // index 0, leaving four files to be reported.
            if (progress.filesDone == 1)
                cancel = true;
        });
        const TransferResult result = engine.run();
        QVERIFY(result.cancelled);
        QCOMPARE(result.transferred, 1);
        QCOMPARE(card.archived(), QStringList({"2024-12-31/IMG_0001.JPG"}));
        QCOMPARE(result.failures.size(), 4);
        for (const TransferFailure& failure : result.failures)
            QCOMPARE(failure.problem, TransferProblem::Cancelled);
        for (qsizetype i = 1; i < seen.size(); ++i) {
            QVERIFY(seen[i].filesDone >= seen[i - 1].filesDone);
            QVERIFY(seen[i].bytesDone >= seen[i - 1].bytesDone);
            QCOMPARE(seen[i].filesTotal, 5);
        }
    }

    void progressToTheEnd()
    {
        Card card;
        TransferEngine engine = card.engine(Mode::Copy, QStringLiteral("yyyy-mm-dd"));
        TransferProgress last;
        qint64 bytesDone = 0;
        bool backwards = false;
        engine.setProgressCallback([&](const TransferProgress& progress) {
            // Once set, the flag stays set. A QVERIFY in here would leave only the lambda, so the
            // result is collected and checked after the run.
            backwards =
                backwards || progress.bytesDone < bytesDone || progress.bytesDone > progress.bytesTotal;
            bytesDone = progress.bytesDone;
            last = progress;
        });
        QVERIFY(engine.run().failures.isEmpty());
        QVERIFY(!backwards);
        QCOMPARE(last.filesDone, 5);
        QCOMPARE(last.filesTotal, 5);
        QCOMPARE(last.bytesDone, last.bytesTotal);
        // Without this check the next comparison could pass as 0 == 0.
        QVERIFY(last.bytesOfFiles > 0);
        QCOMPARE(last.bytesRead, last.bytesOfFiles);
    }
};

QTEST_GUILESS_MAIN(TestCaptureDateFolders)
#include "test_capture_date_folders.moc"
