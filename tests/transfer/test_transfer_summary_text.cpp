/*
 * Checks the whole German text that TransferSummary builds from a TransferResult, row by row. The
 * data function fills a table of inputs with the exact text expected for them; Qt Test then runs
 * the test function once per row, which builds a result by hand, passes the remaining inputs
 * through the summary's setters and compares the message text. No files are copied, so paths such
 * as /a/2011/ need not exist.
 */
#include "transfer/TransferSummary.h"

#include <QTest>

// The lines of the summary for results the window cannot easily bring about:
// one file, a second target, a checksum list, hours, originals kept.
class TestTransferSummaryText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data();
    void lines();
};

void TestTransferSummaryText::lines_data()
{
    // Each row must stream its values in this column order and with exactly these types, because
    // Qt Test checks the type at run time. That is why the rows write qint64(5) and not a plain 5.
    QTest::addColumn<int>("transferred");
    QTest::addColumn<int>("alreadyThere");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<bool>("originalsKept");
    QTest::addColumn<bool>("failedAtSecond");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<bool>("checksumList");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<bool>("cancelTooLate");
    QTest::addColumn<QString>("text");

    const QStringList one{"/a/2011/"};
    QTest::addRow("one file") << 1 << 0 << qint64(2048) << one << false << false << qint64(5) << false
                              << QStringList{} << false
                              << QStringLiteral("1 Datei wurde übertragen (2,0 KB in 0:05 min).\n\n"
                                                "Zielordner: /a/2011");
    // Sizes are counted in steps of 1024: 1932735283 / 1024³ gives 1,8 GB. The 72 seconds become
    // 1:12 min.
    QTest::addRow("everything there already")
        << 212 << 212 << qint64(1932735283) << one << false << false << qint64(72) << false << QStringList{}
        << false
        << QStringLiteral("212 Dateien wurden übertragen (1,8 GB in 1:12 min).\n\n212 waren schon im "
                          "Zielordner.\n\nZielordner: /a/2011");
    // With no file transferred the text is one sentence: no size, time or folder, and no checksum
    // line although the list is switched on.
    QTest::addRow("nothing") << 0 << 0 << qint64(0) << QStringList{} << false << false << qint64(0) << true
                             << QStringList{} << false << QStringLiteral("Keine Datei wurde übertragen.");
    // 3725 seconds are 1 h, 2 min and 5 s, so the unit changes to h. The folder under /b gets its
    // own line, and the two left under /a are listed one per line.
    QTest::addRow("capture-date folders, a second target, a checksum list, hours")
        << 3 << 0 << qint64(300) << QStringList{"/a/2011-01-21/", "/b/2011-01-21/", "/a/2011-01-22/"} << false
        << false << qint64(3725) << true << QStringList{} << false
        << QStringLiteral("3 Dateien wurden übertragen (300 Bytes in 1:02:05 h).\n\nZielordner:\n"
                          "/a/2011-01-21\n/a/2011-01-22\n\nZweites Ziel: /b/2011-01-21\n\n"
                          "Prüfsummenliste: Ordavo.xxh128 in jedem Zielordner.");
    // The list is switched on here too, but the problem's text takes the place of the line that
    // names the list.
    QTest::addRow("checksum list not written")
        << 1 << 0 << qint64(1) << one << false << false << qint64(0) << true
        << QStringList{"Prüfsummenliste nicht geschrieben."} << false
        << QStringLiteral("1 Datei wurde übertragen (1 Bytes in 0:00 min).\n\nZielordner: /a/2011\n\n"
                          "Prüfsummenliste nicht geschrieben.");
    // The file that failed at the second target does not lower the count of transferred files; it
    // is reported in a paragraph of its own.
    QTest::addRow("second target full")
        << 1 << 0 << qint64(1) << QStringList{"/a/2011/", "/b/2011/"} << false << true << qint64(1) << false
        << QStringList{} << false
        << QStringLiteral("1 Datei wurde übertragen (1 Bytes in 0:01 min).\n\nZielordner: /a/2011\n\n"
                          "Zweites Ziel: /b/2011\n\n1 Datei wurde nicht auf das zweite Ziel kopiert:\n\n"
                          "/card/b.jpg: Ziel 2: Ziel ist voll");
    QTest::addRow("cancel came too late")
        << 2 << 0 << qint64(2) << one << false << false << qint64(1) << false << QStringList{} << true
        << QStringLiteral("2 Dateien wurden übertragen (2 Bytes in 0:01 min).\n\nZielordner: /a/2011\n\n"
                          "Abbrechen kam zu spät: alle Dateien wurden übertragen.");
    QTest::addRow("a move onto a drive that saves at unmount")
        << 2 << 0 << qint64(2) << one << true << false << qint64(1) << false << QStringList{} << false
        << QStringLiteral("2 Dateien wurden übertragen (2 Bytes in 0:01 min).\n\nZielordner: /a/2011\n\n"
                          "Originale wurden behalten: das Ziellaufwerk speichert erst beim Auswerfen.");
}

void TestTransferSummaryText::lines()
{
    QFETCH(int, transferred);
    QFETCH(int, alreadyThere);
    QFETCH(qint64, bytes);
    QFETCH(QStringList, folders);
    QFETCH(bool, originalsKept);
    QFETCH(bool, failedAtSecond);
    QFETCH(qint64, seconds);
    QFETCH(bool, checksumList);
    QFETCH(QStringList, problems);
    QFETCH(bool, cancelTooLate);
    QFETCH(QString, text);

    TransferResult result;
    result.transferred = transferred;
    result.alreadyThere = alreadyThere;
    result.bytes = bytes;
    result.folders = folders;
    result.originalsKept = originalsKept;
    if (failedAtSecond)
        result.failures.append({1, QStringLiteral("/card/b.jpg"), TransferProblem::DestinationFull, 0, 2});
    // The flag goes into the result and the constructor alike, so no row covers the two
    // disagreeing.
    TransferSummary summary(result, originalsKept);
    summary.setCancelRequested(cancelTooLate);
    summary.setDuration(seconds);
    // Set for every row; the line for the second target appears only where a folder lies under /b.
    summary.setSecondTarget(QStringLiteral("/b"));
    summary.setChecksumList(checksumList);
    summary.addProblems(problems);
    QCOMPARE(summary.message().text, text);
}

QTEST_GUILESS_MAIN(TestTransferSummaryText)
#include "test_transfer_summary_text.moc"
