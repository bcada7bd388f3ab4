/*
 * Tests TFileCopy from the texts it builds up to files on disk. A job collects paths and a target
 * folder, turns them into NUL-separated texts and, on Execute, hands everything over as one
 * request. The text tests compare those strings without executing anything. The request tests keep
 * a RecordingOperation alive around Execute and read what arrived there, while the last test has
 * no recorder and looks at real files in temporary folders.
 */
#include "TransferFixture.h"
#include "common/RecordingOperation.h"
#include "platform/SysUtils.h"
#include "transfer/UFileCopy.h"

#include <QTest>

using namespace TransferFixture;

namespace {

// The separator the job adds to a folder path: '\\' on Windows, '/' elsewhere.
const QString D = SysUtils::PathDelimiter;

// Lets the tables write NUL visibly. A real NUL in a plain string literal would end the text when
// it is converted to QString. Every '|' is replaced, so no path in a table may contain one.
QString nul(const QString& text)
{
    QString result = text;
    result.replace(u'|', QChar(u'\0'));
    return result;
}

} // namespace

class TestFileCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void texts_data();
    void texts();
    void executeHandsOverOneRequest_data();
    void executeHandsOverOneRequest();
    void executeWithoutFilesOrDestinationDoesNothing_data();
    void executeWithoutFilesOrDestinationDoesNothing();
    void withoutWindowTheTransferStillHappens();
};

void TestFileCopy::texts_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("targetDir");
    QTest::addColumn<bool>("canCopy");
    QTest::addColumn<QString>("fileList");    // '|' stands for NUL
    QTest::addColumn<QString>("destination"); // '|' stands for NUL

    const QString img = QStringLiteral("/media/karte/DCIM/100/IMG_0001.JPG");
    const QString mov = QStringLiteral("/media/karte/DCIM/101/MVI_0002.MOV");
    // With exactly one file the destination text is the folder plus the file's name. The list text
    // gives each file its own NUL and then adds two more, hence three after a single path.
    QTest::addRow("one file: the destination is the file path")
        << QStringList{img} << "/home/u/Bilder/2011-01-22/"
        << "/home/u/Bilder/2011-01-22/" << true << img + "|||"
        << "/home/u/Bilder/2011-01-22/IMG_0001.JPG|";
    QTest::addRow("two files: the destination is the folder")
        << QStringList{img, mov} << "/home/u/Bilder/2011-01-22"
        << "/home/u/Bilder/2011-01-22" + D << true << img + "|" + mov + "|||"
        << "/home/u/Bilder/2011-01-22" + D + "|";
    QTest::addRow("separator added once") << QStringList{img, mov} << "/home/u/Bilder/"
                                          << "/home/u/Bilder/" << true << img + "|" + mov + "|||"
                                          << "/home/u/Bilder/|";
    // Duplicates are kept and count as two files, so the destination is the folder and not a file
    // path.
    QTest::addRow("same path twice is passed twice") << QStringList{img, img} << "/z"
                                                     << "/z" + D << true << img + "|" + img + "|||"
                                                     << "/z" + D + "|";
    // Without files only the two closing NULs remain, and the destination falls back to the
    // folder.
    QTest::addRow("no files") << QStringList{} << "/z"
                              << "/z" + D << false << "||"
                              << "/z" + D + "|";
    // No separator is added to an empty target, as that would turn it into the root folder on
    // Linux. BuildDestination still returns the bare file name, so callers have to ask CanCopy
    // first.
    QTest::addRow("empty target stays empty") << QStringList{img} << ""
                                              << "" << false << img + "|||"
                                              << "IMG_0001.JPG|";
    // Spaces are not trimmed: three of them make a usable target.
    QTest::addRow("blank target counts as present") << QStringList{img} << "   "
                                                    << "   " + D << true << img + "|||"
                                                    << "   " + D + "IMG_0001.JPG|";
    QTest::addRow("name without folder") << QStringList{"IMG_0001.JPG"} << "/z"
                                         << "/z" + D << true << "IMG_0001.JPG|||"
                                         << "/z" + D + "IMG_0001.JPG|";
}

void TestFileCopy::texts()
{
    QFETCH(QStringList, files);
    QFETCH(QString, target);
    QFETCH(QString, targetDir);
    QFETCH(bool, canCopy);
    QFETCH(QString, fileList);
    QFETCH(QString, destination);

    TFileCopy job;
    job.ClearFiles();
    for (const QString& file : files)
        job.AddFile(file);
    job.SetTargetDir(target);
    QCOMPARE(job.TargetDir(), targetDir);
    QCOMPARE(job.CanCopy(), canCopy);
    QCOMPARE(job.BuildFileList(), nul(fileList));
    QCOMPARE(job.BuildDestination(), nul(destination));
}

void TestFileCopy::executeHandsOverOneRequest_data()
{
    QTest::addColumn<bool>("deleteOriginals");
    QTest::addRow("copy") << false;
    QTest::addRow("move") << true;
}

void TestFileCopy::executeHandsOverOneRequest()
{
    QFETCH(bool, deleteOriginals);
    RecordingOperation recorder;
    TFileCopy job;
    // Checked before the assignment below, so that a job nobody configured is known to copy and
    // not to move.
    QCOMPARE(job.DeleteOriginals, false);
    job.DeleteOriginals = deleteOriginals;
    job.AddFile(QStringLiteral("/k/A.JPG"));
    job.AddFile(QStringLiteral("/k/sub/B.JPG"));
    job.SetTargetDir(QStringLiteral("/z/2011-01-22"));
    job.Execute();

    // Two files must give one request, not one each. A failed comparison leaves the test here,
    // before first() is called on an empty list.
    QCOMPARE(recorder.requests.size(), 1);
    const FileOperationRequest& r = recorder.requests.first();
    QCOMPARE(r.operation,
             deleteOriginals ? FileOperationRequest::Operation::Move : FileOperationRequest::Operation::Copy);
    QCOMPARE(r.sources, (QStringList{"/k/A.JPG", "/k/sub/B.JPG"}));
    QCOMPARE(r.sourceListText, nul("/k/A.JPG|/k/sub/B.JPG|||"));
    // The text form ends in NUL, while destinationDir below is the same folder without it.
    QCOMPARE(r.destinationText, nul("/z/2011-01-22" + D + "|"));
    QCOMPARE(r.destinationDir, "/z/2011-01-22" + D);
    QCOMPARE(r.progressTitle, QStringLiteral("Ordavo - Fortschritt"));
}

void TestFileCopy::executeWithoutFilesOrDestinationDoesNothing_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("target");
    QTest::addRow("no files") << QStringList{} << "/z";
    QTest::addRow("no destination") << QStringList{"/k/A.JPG"} << "";
    // A null QString marks the row in which SetTargetDir is not called at all; the empty string
    // above is not null and does get passed on.
    QTest::addRow("destination never set") << QStringList{"/k/A.JPG"} << QString();
}

void TestFileCopy::executeWithoutFilesOrDestinationDoesNothing()
{
    QFETCH(QStringList, files);
    QFETCH(QString, target);
    RecordingOperation recorder;
    TFileCopy job;
    for (const QString& file : files)
        job.AddFile(file);
    if (!target.isNull())
        job.SetTargetDir(target);
    QVERIFY(!job.Execute());
    QVERIFY(recorder.requests.isEmpty());
}

// Without a recorder Execute moves real files. The test does not create the dated folder itself,
// and files from DCIM/100 and DCIM/101 end up side by side in it.
void TestFileCopy::withoutWindowTheTransferStillHappens()
{
    TestDir card;
    QVERIFY(card.createFile(QStringLiteral("DCIM/100/A.JPG"), "a"));
    QVERIFY(card.createFile(QStringLiteral("DCIM/101/B.JPG"), "b"));
    TestDir archive;
    TFileCopy job;
    job.DeleteOriginals = true;
    job.AddFile(card.file("DCIM/100/A.JPG"));
    job.AddFile(card.file("DCIM/101/B.JPG"));
    job.SetTargetDir(archive.file("2011-01-22"));
    QVERIFY(job.Execute());
    QCOMPARE(contents(archive.file("2011-01-22/A.JPG")), QByteArray("a"));
    QCOMPARE(contents(archive.file("2011-01-22/B.JPG")), QByteArray("b"));
    QVERIFY(!exists(card.file("DCIM/100/A.JPG")));

    // One file gone from the card meanwhile: the other goes through, and the
    // job says that not everything did.
    QVERIFY(card.createFile(QStringLiteral("DCIM/102/C.JPG"), "c"));
    TFileCopy second;
    second.AddFile(card.file("DCIM/102/C.JPG"));
    second.AddFile(card.file("DCIM/102/GONE.JPG"));
    second.SetTargetDir(archive.file("2011-01-23"));
    // False does not mean that nothing was transferred: C.JPG is in the archive although GONE.JPG
    // made the job fail.
    QVERIFY(!second.Execute());
    QCOMPARE(contents(archive.file("2011-01-23/C.JPG")), QByteArray("c"));
}

QTEST_GUILESS_MAIN(TestFileCopy)
#include "test_file_copy.moc"
