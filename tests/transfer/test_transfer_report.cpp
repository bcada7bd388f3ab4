/*
 * Checks the German wording that TransferReport builds from sizes, durations, failure lists and
 * whole transfer results. The tests fill TransferFailure and TransferResult values by hand and
 * compare the returned text, so no file is touched and the paths need not exist. Short texts go
 * through formatBytes and formatDuration, lists of failures through failureMessage, and a finished
 * or cancelled transfer through closingMessage. A message has two parts, a text that may shorten
 * the list and details that name each failed file. Expected strings are exact down to commas,
 * dashes and line breaks, so a change of wording has to be made here as well.
 */
#include "transfer/TransferReport.h"

#include <QTest>
#include <cerrno>

// Lets QList<TransferFailure> be a test column: Qt handles a QList as a metatype once its element
// type is known.
Q_DECLARE_METATYPE(TransferFailure)

class TestTransferReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs slots by name: bytes_data() fills a table and bytes() then runs once for each
    // row. Renaming one without the other breaks the pair.
    void bytes_data();
    void bytes();
    void duration_data();
    void duration();
    void messageListsEveryFileInDetails();
    void foldersCountApartFromFiles();
    void foldersAloneAfterTransfer_data();
    void foldersAloneAfterTransfer();
    void folderNamedWhereFilesGoToSeveral();
    void closingMessage_data();
    void closingMessage();
};

void TestTransferReport::bytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Units step by 1024 and the decimal sign is a comma: 1536 / 1024 gives "1,5 KB". Plain bytes
    // have no decimals.
    QTest::addRow("bytes") << qint64(512) << "512 Bytes";
    QTest::addRow("kilobytes") << qint64(1536) << "1,5 KB";
    QTest::addRow("megabytes") << qint64(16) * 1024 * 1024 << "16,0 MB";
    // 2147483648 is 2^31, one more than a signed 32-bit int holds, so this row also catches a size
    // cut to 32 bits.
    QTest::addRow("gigabytes") << qint64(2147483648) << "2,0 GB";
}

void TestTransferReport::bytes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(TransferReport::formatBytes(bytes), text);
}

void TestTransferReport::duration_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // Seconds always take two digits here, while the leading unit is not padded: 5 gives "0:05".
    QTest::addRow("seconds") << qint64(5) << "0:05";
    QTest::addRow("minutes") << qint64(750) << "12:30";
    // 3725 = 1 * 3600 + 2 * 60 + 5. Once hours appear the minutes are padded as well, hence
    // "1:02:05".
    QTest::addRow("hours") << qint64(3725) << "1:02:05";
}

void TestTransferReport::duration()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(TransferReport::formatDuration(seconds), text);
}

void TestTransferReport::messageListsEveryFileInDetails()
{
    // No failures means an empty text, which stands for "nothing to show".
    QVERIFY(TransferReport::failureMessage({}, false).text.isEmpty());
    QList<TransferFailure> failures;
    for (int i = 0; i < 40; ++i)
        failures.append(
            {i, QStringLiteral("/k/IMG_%1.JPG").arg(i), TransferProblem::DestinationFull, ENOSPC});
    // The 41st failure differs in kind and comes last, so it falls into the part that the text
    // cuts off and must turn up in the details.
    failures.append({40, QStringLiteral("/k/x"), TransferProblem::OriginalKept, EROFS});
    const TransferReport::Message message = TransferReport::failureMessage(failures, true);
    QVERIFY(message.text.startsWith(QStringLiteral("41 Dateien wurden nicht verschoben:")));
    QVERIFY(message.text.contains(QStringLiteral("/k/IMG_0.JPG: Ziel ist voll")));
    // 41 failures less the 26 announced here leaves 15 named in the text itself.
    QVERIFY(message.text.contains(QStringLiteral("… und 26 weitere (siehe Details)")));
    // Details are never shortened: one line for each of the 41 failures, each closed by a newline,
    // the last one included.
    QCOMPARE(message.details.count(u'\n'), 41);
    QVERIFY(message.details.contains(
        QStringLiteral("/k/x: kopiert, aber das Original konnte nicht gelöscht werden (nur lesbar)")));
}

// Extension "*" lists folders too; they are not files that failed.
void TestTransferReport::foldersCountApartFromFiles()
{
    // The folder at index 0 precedes the file in the list, yet the file's section is expected
    // first. Error 0 adds no reason in brackets.
    const QList<TransferFailure> failures = {
        {0, QStringLiteral("/k/DCIM"), TransferProblem::Folder, 0},
        {1, QStringLiteral("/k/DCIM/IMG_1.JPG"), TransferProblem::ExistsDifferent, 0},
        {2, QStringLiteral("/k/MISC"), TransferProblem::Folder, 0},
    };
    const TransferReport::Message message = TransferReport::failureMessage(failures, false);
    QCOMPARE(message.text, QStringLiteral("1 Datei wurde nicht kopiert:\n\n"
                                          "/k/DCIM/IMG_1.JPG: im Zielordner liegt schon eine andere Datei "
                                          "dieses Namens\n\n"
                                          "2 Ordner wurden nicht kopiert:\n\n"
                                          "/k/DCIM: Ordner werden nicht übertragen\n"
                                          "/k/MISC: Ordner werden nicht übertragen"));
    // A list of folders alone starts with the folder headline, with no line about zero files. One
    // folder takes the singular "wurde", and the true argument turns "kopiert" into "verschoben".
    const TransferReport::Message onlyFolders = TransferReport::failureMessage({failures.first()}, true);
    QVERIFY(onlyFolders.text.startsWith(QStringLiteral("1 Ordner wurde nicht verschoben:")));
}

// After a transfer, folders are mentioned only beside a failed file or when
// nothing but folders was listed.
void TestTransferReport::foldersAloneAfterTransfer_data()
{
    QTest::addColumn<QList<TransferFailure>>("failures");
    QTest::addColumn<int>("transferred");
    QTest::addColumn<QString>("headline"); // empty: no message
    const TransferFailure folder{0, QStringLiteral("/k/DCIM"), TransferProblem::Folder, 0};
    const TransferFailure file{2, QStringLiteral("/k/DCIM/IMG_2.JPG"), TransferProblem::DestinationFull, 0};
    // The same single folder appears again in "only folders listed"; just the transferred count
    // differs, 3 here and 0 there, and that decides between silence and a message.
    QTest::addRow("every file went through") << QList<TransferFailure>{folder} << 3 << QString();
    QTest::addRow("a file failed too")
        << QList<TransferFailure>{folder, file} << 3 << QStringLiteral("1 Datei wurde nicht kopiert:");
    QTest::addRow("only folders listed")
        << QList<TransferFailure>{folder} << 0 << QStringLiteral("1 Ordner wurde nicht kopiert:");
    QTest::addRow("nothing failed") << QList<TransferFailure>{} << 3 << QString();
}

void TestTransferReport::foldersAloneAfterTransfer()
{
    QFETCH(QList<TransferFailure>, failures);
    QFETCH(int, transferred);
    QFETCH(QString, headline);
    TransferResult result;
    result.failures = failures;
    result.transferred = transferred;
    // Only failures and transferred are set, and the cancel argument is left out, so these rows
    // show the plain end of a transfer.
    const TransferReport::Message message = TransferReport::closingMessage(result, false);
    if (headline.isEmpty()) {
        // Details must be empty too, so that a skipped folder is not reported there while the text
        // stays silent. A null and an empty QString compare equal.
        QCOMPARE(message.text, QString());
        QCOMPARE(message.details, QString());
    } else {
        QVERIFY2(message.text.startsWith(headline), qPrintable(message.text));
        // Both rows that expect a headline contain the folder, so this holds for each row reaching
        // this branch. A new row without /k/DCIM would fail here.
        QVERIFY(message.text.contains(QStringLiteral("/k/DCIM: Ordner werden nicht übertragen")));
    }
}

// Where files go to folders of their own (named by the day each was taken),
// a problem of the destination names the folder as well.
void TestTransferReport::folderNamedWhereFilesGoToSeveral()
{
    // The values after the error are the target number and the destination folder. Target 0 adds
    // nothing to the line, while 2 puts "Ziel 2: " before the problem. The third failure carries a
    // folder as well, but an unreadable source has nothing to do with the destination, so its line
    // must leave the folder out.
    const QList<TransferFailure> failures = {
        {0, QStringLiteral("/k/IMG_1.JPG"), TransferProblem::ExistsDifferent, 0, 0,
         QStringLiteral("/a/2024-12-31/")},
        {1, QStringLiteral("/k/IMG_2.JPG"), TransferProblem::DestinationFolder, EACCES, 2,
         QStringLiteral("/b/2025-01-01/")},
        {2, QStringLiteral("/k/IMG_3.JPG"), TransferProblem::SourceUnreadable, EIO, 0,
         QStringLiteral("/a/2025-01-01/")},
    };
    QCOMPARE(
        TransferReport::failureMessage(failures, false).details,
        QStringLiteral("/k/IMG_1.JPG: im Zielordner liegt schon eine andere Datei dieses Namens – "
                       "Zielordner /a/2024-12-31/\n"
                       "/k/IMG_2.JPG: Ziel 2: Zielordner kann nicht angelegt werden (Zugriff verweigert) – "
                       "Zielordner /b/2025-01-01/\n"
                       "/k/IMG_3.JPG: Quelldatei nicht lesbar (Ein-/Ausgabefehler)\n"));
}

// Has to come before the first use of TransferResult as a column type below.
Q_DECLARE_METATYPE(TransferResult)

namespace {

// Builds a result whose first files went through and whose remaining ones were cancelled. The
// cancelled flag is a separate argument and defaults to true, so rows without a cancel must pass
// false.
TransferResult resultOf(int transferred, int cancelledFiles, bool cancelled = true)
{
    TransferResult result;
    result.transferred = transferred;
    result.cancelled = cancelled;
    // Numbering goes on after the transferred files: resultOf(15, 25) lists IMG_15 to IMG_39, 40
    // files in all.
    for (int i = 0; i < cancelledFiles; ++i)
        result.failures.append({transferred + i, QStringLiteral("/card/IMG_%1.JPG").arg(transferred + i),
                                TransferProblem::Cancelled});
    return result;
}

} // namespace

void TestTransferReport::closingMessage_data()
{
    QTest::addColumn<TransferResult>("result");
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("cancelRequested");
    QTest::addColumn<QString>("opening"); // the message's first paragraph; empty: no message

    QTest::addRow("all went through") << resultOf(40, 0, false) << false << false << QString();
    QTest::addRow("cancelled copy") << resultOf(15, 25) << false << true
                                    << "15 Dateien wurden kopiert; 25 nicht (abgebrochen)";
    QTest::addRow("cancelled move") << resultOf(1, 1) << true << true
                                    << "1 Datei wurde verschoben; 1 nicht (abgebrochen)";
    // Zero takes the plural, "0 Dateien wurden".
    QTest::addRow("cancelled before the first file")
        << resultOf(0, 3) << false << true << "0 Dateien wurden kopiert; 3 nicht (abgebrochen)";
    // The cancel was requested but result.cancelled is false, because all 40 files were already
    // done. This is why the two flags are passed separately.
    QTest::addRow("cancel too late") << resultOf(40, 0, false) << true << true
                                     << "Abbrechen kam zu spät: alle Dateien wurden übertragen.";

    // The opening names the folder and the character from these two fields. The three failures
    // keep their own problem, so the list below can be checked for not repeating it.
    TransferResult refused = resultOf(0, 0, false);
    refused.refusedFolder = QStringLiteral("2026-12-14 15:23");
    refused.refusedCharacter = QStringLiteral(":");
    for (int i = 0; i < 3; ++i)
        refused.failures.append(
            {i, QStringLiteral("/card/IMG_%1.JPG").arg(i), TransferProblem::DestinationFolder, EINVAL});
    QTest::addRow("refused folder name") << refused << false << false
                                         << "Zielordner „2026-12-14 15:23“ kann nicht angelegt werden: das "
                                            "Zeichen „:“ ist auf diesem Laufwerk "
                                            "nicht erlaubt.";

    // Every file is in the first target: the headline says which one it missed.
    TransferResult secondFull = resultOf(0, 0, false);
    // All 78 failures name target 2, which is what lets the headline speak of the second target
    // alone.
    for (int i = 0; i < 78; ++i)
        secondFull.failures.append(
            {i, QStringLiteral("/card/IMG_%1.JPG").arg(i), TransferProblem::DestinationFull, ENOSPC, 2});
    QTest::addRow("second target full")
        << secondFull << false << false << "78 Dateien wurden nicht auf das zweite Ziel kopiert:";
    TransferResult oneOnSecond = resultOf(3, 0, false);
    oneOnSecond.failures.append({3, QStringLiteral("/card/IMG_3.JPG"), TransferProblem::WriteFailed, EIO, 2});
    QTest::addRow("one file not on the second target")
        << oneOnSecond << false << false << "1 Datei wurde nicht auf das zweite Ziel kopiert:";
    // A move of such files removed no original: they were not moved.
    QTest::addRow("second target full, move")
        << secondFull << true << false << "78 Dateien wurden nicht verschoben:";
    // One failure at target 1 beside the one at target 2 is enough to bring back the general
    // headline, counting both files.
    TransferResult bothTargets = oneOnSecond;
    bothTargets.failures.append({4, QStringLiteral("/card/IMG_4.JPG"), TransferProblem::WriteFailed, EIO, 1});
    QTest::addRow("one file at each target")
        << bothTargets << false << false << "2 Dateien wurden nicht kopiert:";
    // The missing source names no target, so again the failures do not all belong to the second
    // one.
    TransferResult missingToo = oneOnSecond;
    missingToo.failures.append({4, QStringLiteral("/card/IMG_4.JPG"), TransferProblem::SourceMissing});
    QTest::addRow("second target and card")
        << missingToo << false << false << "2 Dateien wurden nicht kopiert:";

    // A folder that cannot be made is said once, with its reason.
    TransferResult notMade = resultOf(0, 0, false);
    // EROFS supplies the "(nur lesbar)" of the opening. Each failure below carries the same folder
    // and error, so the reason could be repeated three times if it were not drawn together.
    notMade.foldersNotMade.append({QStringLiteral("/media/sicherung/2026-12-14/"), EROFS});
    for (int i = 0; i < 3; ++i)
        notMade.failures.append({i, QStringLiteral("/card/IMG_%1.JPG").arg(i),
                                 TransferProblem::DestinationFolder, EROFS, 0,
                                 QStringLiteral("/media/sicherung/2026-12-14/")});
    QTest::addRow("folder not made")
        << notMade << false << false
        << "Zielordner „/media/sicherung/2026-12-14/“ kann nicht angelegt werden (nur lesbar).";

    // Nothing failed here, yet a message is due: the flag alone brings it up.
    TransferResult kept = resultOf(20, 0, false);
    kept.originalsKept = true;
    QTest::addRow("originals kept")
        << kept << true << false
        << "Originale wurden behalten: das Ziellaufwerk speichert erst beim Auswerfen.";
    // Used for a copy and for a move. originalsKept stays false, so the move row expects no
    // message at all.
    TransferResult unsaved = resultOf(20, 0, false);
    unsaved.savedOnEject = true;
    QTest::addRow("copies saved on eject")
        << unsaved << false << false
        << "Kopien noch nicht gespeichert: das Ziellaufwerk speichert erst beim Auswerfen: vor dem Abziehen "
           "auswerfen.";
    // A move that kept its originals says that instead.
    QTest::addRow("copies saved on eject, move") << unsaved << true << false << QString();
}

void TestTransferReport::closingMessage()
{
    QFETCH(TransferResult, result);
    QFETCH(bool, move);
    QFETCH(bool, cancelRequested);
    QFETCH(QString, opening);

    const TransferReport::Message message = TransferReport::closingMessage(result, move, cancelRequested);
    // Paragraphs are parted by a blank line, so section 0 is everything before the first one. For
    // an empty message it is empty and matches the rows without an opening.
    QCOMPARE(message.text.section(QStringLiteral("\n\n"), 0, 0), opening);
    // Every file that was not transferred is listed, and a reason said
    // once above the list is not said again for each file.
    for (const TransferFailure& failure : result.failures)
        QVERIFY2(message.details.contains(failure.source), qPrintable(failure.source));
    // The fixed strings below suit the two rows that get here: both are copies with exactly three
    // failures, IMG_0 to IMG_2. A further row with a refused or unmade folder must keep to that or
    // these checks fail.
    if (!result.refusedFolder.isEmpty() || !result.foldersNotMade.isEmpty()) {
        // The phrase also belongs to the wording of each DestinationFolder failure, so a count of
        // 1 shows that only the opening says it.
        QCOMPARE(message.text.count(QStringLiteral("kann nicht angelegt werden")), 1);
        QVERIFY(
            message.text.contains(QStringLiteral("3 Dateien wurden nicht kopiert:\n\n/card/IMG_0.JPG\n")));
        // Line breaks on both sides mean the line is the bare path, with neither a problem nor a
        // folder after it.
        QVERIFY(message.details.contains(QStringLiteral("\n/card/IMG_2.JPG\n")));
    }
    // Each line keeps the target it names.
    for (const TransferFailure& failure : result.failures) {
        // Target 0 names no target and is skipped. For the others the number stays in the details
        // even where the headline already speaks of the second target, as in "/card/IMG_3.JPG:
        // Ziel 2: ".
        if (failure.target > 0)
            QVERIFY(
                message.details.contains(failure.source + QStringLiteral(": Ziel %1: ").arg(failure.target)));
    }
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTransferReport)
#include "test_transfer_report.moc"
