/*
 * Checks evaluateReadiness(), which turns the folders, extensions, pattern and checked count into
 * a light, two hints, a count colour and a start flag. The folder and drive tests are passed in as
 * functions, so the two data-driven tests run on invented paths and touch no disk. Red and yellow
 * hints are kept apart, and within each colour a later finding replaces an earlier one, which many
 * rows pin down. The last test leaves the rule aside and tries SysUtils::sameDrive() on real
 * folders.
 */
#include "core/Readiness.h"
#include "platform/SysUtils.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Lets the two enums travel through addColumn() and QFETCH. It has to stand at global scope, ahead
// of the first use as test data.
Q_DECLARE_METATYPE(Light)
Q_DECLARE_METATYPE(CountColour)

// Folders that "exist" in these cases; the rule takes the directory test as a function.
static const QSet<QString> ExistingFolders{QStringLiteral("/card"), QStringLiteral("/archive")};

class TestReadiness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a test with its data function by the _data suffix and runs it once for each
    // row. A column must be fetched under the name and type it was added with.
    void rule_data();
    void rule();
    void secondTarget_data();
    void secondTarget();
    void sameDriveOfRealFolders();
};

void TestReadiness::rule_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("extensions");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("lastRefreshed");
    QTest::addColumn<int>("checked");
    QTest::addColumn<Light>("light");
    QTest::addColumn<QString>("redHint");
    QTest::addColumn<QString>("yellowHint");
    QTest::addColumn<CountColour>("countColour");

    using namespace ReadinessHints;
    const QString card = QStringLiteral("/card");
    const QString archive = QStringLiteral("/archive");
    const QString jpg = QStringLiteral("JPG");
    const QString pattern = QStringLiteral("yyyy-mm-dd");

    // Source and remembered source are both empty and so count as equal, which means no
    // NotRefreshed hint. The red hint is NothingChecked although the folders and extensions are
    // empty too, because it is decided last.
    QTest::addRow("first start: all empty")
        << QString() << QString() << QString() << QString() << QString() << 0 << Light::Red << NothingChecked
        << PatternBlank << CountColour::Red;
    // The only row with a black count: the light is green and neither hint is set.
    QTest::addRow("everything ready") << card << archive << jpg << pattern << card << 3 << Light::Green
                                      << QString() << QString() << CountColour::Black;
    // A count of 0 is not red here, because the source differs from the remembered one. In these
    // rows NothingChecked appears only where the two agree.
    QTest::addRow("not refreshed yet: yellow, start allowed")
        << card << archive << jpg << pattern << QString() << 0 << Light::Yellow << QString() << NotRefreshed
        << CountColour::Unchanged;
    // Paths compare with letter case. "/CARD" is not among the existing folders, which gives the
    // red hint, and it differs from the remembered "/card", which gives the yellow one.
    QTest::addRow("source typed in other letter case after refresh")
        << QStringLiteral("/CARD") << archive << jpg << pattern << card << 0 << Light::Red << SourceMissing
        << NotRefreshed << CountColour::Unchanged;
    QTest::addRow("refreshed, nothing checked")
        << card << archive << jpg << pattern << card << 0 << Light::Red << NothingChecked << QString()
        << CountColour::Unchanged;
    QTest::addRow("both folders missing: later hint wins")
        << QStringLiteral("/nope") << QStringLiteral("/gone") << jpg << pattern << QString() << 0
        << Light::Red << TargetMissing << NotRefreshed << CountColour::Unchanged;
    // Three red findings at once: source, target and extensions. The extensions are judged after
    // both folders, so their hint is the one left.
    QTest::addRow("both folders missing and no extensions")
        << QStringLiteral("/nope") << QStringLiteral("/gone") << QString() << pattern << QString() << 0
        << Light::Red << NoExtensions << NotRefreshed << CountColour::Unchanged;
    QTest::addRow("extensions of blanks only")
        << card << archive << QStringLiteral("   ") << pattern << card << 1 << Light::Red << NoExtensions
        << QString() << CountColour::Unchanged;
    // A blank pattern only warns, so the start stays allowed, but it colours the count red even
    // though a file is checked.
    QTest::addRow("pattern of blanks only: yellow, count red")
        << card << archive << jpg << QStringLiteral(" \t ") << card << 1 << Light::Yellow << QString()
        << PatternBlank << CountColour::Red;
    // Two yellow findings: PatternBlank is set first and NotRefreshed replaces it. The red count
    // still shows that the pattern was blank.
    QTest::addRow("pattern blank and not refreshed: last yellow wins")
        << card << archive << jpg << QString() << QString() << 1 << Light::Yellow << QString() << NotRefreshed
        << CountColour::Red;
    // The light takes the worse colour, yet both hints are filled, so the yellow finding is not
    // lost behind the red one.
    QTest::addRow("red and yellow together: red shows")
        << card << QStringLiteral("/gone") << jpg << QString() << QString() << 1 << Light::Red
        << TargetMissing << NotRefreshed << CountColour::Red;
    // Source and target are the same folder here, and that alone raises no hint. The yellow comes
    // from "/archive" differing from the remembered "/card".
    QTest::addRow("changed source keeps yellow however many are checked")
        << QStringLiteral("/archive") << archive << jpg << pattern << card << 0 << Light::Yellow << QString()
        << NotRefreshed << CountColour::Unchanged;
    // The empty source is not reported as SourceMissing, since the later NothingChecked replaces
    // that hint. With a pattern given, no yellow is left.
    QTest::addRow("empty source equals empty remembered source")
        << QString() << archive << jpg << pattern << QString() << 0 << Light::Red << NothingChecked
        << QString() << CountColour::Unchanged;
}

void TestReadiness::rule()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, extensions);
    QFETCH(QString, pattern);
    QFETCH(QString, lastRefreshed);
    QFETCH(int, checked);
    QFETCH(Light, light);
    QFETCH(QString, redHint);
    QFETCH(QString, yellowHint);
    QFETCH(CountColour, countColour);

    // The first five fields are all strings, so a swapped order would still compile. The second
    // target is left out of the call, and these rows expect no hint about it.
    const Readiness r = evaluateReadiness({source, target, extensions, pattern, lastRefreshed, checked},
                                          [](const QString& p) { return ExistingFolders.contains(p); });
    QCOMPARE(r.light, light);
    QCOMPARE(r.redHint, redHint);
    QCOMPARE(r.yellowHint, yellowHint);
    QCOMPARE(r.countColour, countColour);
    // The start flag follows from the light: yellow still allows the start, only red blocks it.
    QCOMPARE(r.startEnabled, light != Light::Red);
}

// The second archive folder, while its option is on. "/archive" and "/backup"
// lie on one drive in these cases, "/usb" on another.
void TestReadiness::secondTarget_data()
{
    QTest::addColumn<bool>("used");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("checked");
    QTest::addColumn<Light>("light");
    QTest::addColumn<QString>("redHint");
    QTest::addColumn<QString>("yellowHint");

    using namespace ReadinessHints;
    const QString card = QStringLiteral("/card");
    QTest::addRow("option off: a missing second folder does not count")
        << false << QStringLiteral("/gone") << card << 2 << Light::Green << QString() << QString();
    // "/backup" shares a drive with the first target, yet with the option off neither light nor
    // hint may react.
    QTest::addRow("option off: one drive does not count")
        << false << QStringLiteral("/backup") << card << 2 << Light::Green << QString() << QString();
    QTest::addRow("another drive") << true << QStringLiteral("/usb") << card << 2 << Light::Green << QString()
                                   << QString();
    QTest::addRow("missing second folder")
        << true << QStringLiteral("/gone") << card << 2 << Light::Red << SecondTargetMissing << QString();
    // An empty path gets the same red hint as a folder that does not exist.
    QTest::addRow("empty second folder")
        << true << QString() << card << 2 << Light::Red << SecondTargetMissing << QString();
    QTest::addRow("same drive: yellow, start allowed") << true << QStringLiteral("/backup") << card << 2
                                                       << Light::Yellow << QString() << SecondTargetSameDrive;
    // Choosing the first target again is no error of its own. It is simply a folder on the same
    // drive and gets the same warning.
    QTest::addRow("the first folder itself") << true << QStringLiteral("/archive") << card << 2
                                             << Light::Yellow << QString() << SecondTargetSameDrive;
    // The source "/usb" differs from the remembered "/card", so NotRefreshed is due as well and
    // replaces the drive warning.
    QTest::addRow("same drive and not refreshed: the later yellow wins")
        << true << QStringLiteral("/backup") << QStringLiteral("/usb") << 2 << Light::Yellow << QString()
        << NotRefreshed;
    // Source and remembered source agree, so the count of 0 is judged, and that happens after the
    // second folder.
    QTest::addRow("missing second folder and nothing checked: the later red wins")
        << true << QStringLiteral("/gone") << card << 0 << Light::Red << NothingChecked << QString();
}

void TestReadiness::secondTarget()
{
    QFETCH(bool, used);
    QFETCH(QString, second);
    QFETCH(QString, source);
    QFETCH(int, checked);
    QFETCH(Light, light);
    QFETCH(QString, redHint);
    QFETCH(QString, yellowHint);

    // A wider set than ExistingFolders, because "/backup" and "/usb" have to exist as well.
    // "/gone" is left out on purpose.
    const QSet<QString> folders{QStringLiteral("/card"), QStringLiteral("/archive"),
                                QStringLiteral("/backup"), QStringLiteral("/usb")};
    const QSet<QString> archiveDrive{QStringLiteral("/archive"), QStringLiteral("/backup")};
    const ReadinessInput input{source,
                               QStringLiteral("/archive"),
                               QStringLiteral("JPG"),
                               QStringLiteral("yyyy"),
                               QStringLiteral("/card"),
                               checked};
    const Readiness r = evaluateReadiness(
        input, [&](const QString& p) { return folders.contains(p); }, {used, second},
        [&](const QString& a, const QString& b) {
            // Both folders must exist before the drives are compared. Otherwise "/gone" and
            // "/usb", both outside archiveDrive, would count as one drive.
            return folders.contains(a) && folders.contains(b) &&
                   archiveDrive.contains(a) == archiveDrive.contains(b);
        });
    QCOMPARE(r.light, light);
    QCOMPARE(r.redHint, redHint);
    QCOMPARE(r.yellowHint, yellowHint);
    QCOMPARE(r.startEnabled, light != Light::Red);
}

// The drive test the window uses, on real folders: the temporary folder and
// /dev/shm are two file systems here.
void TestReadiness::sameDriveOfRealFolders()
{
    QTemporaryDir first;
    QVERIFY(first.isValid());
    QVERIFY(QDir(first.path()).mkpath(QStringLiteral("inner/deeper")));
    const QString inner = first.filePath(QStringLiteral("inner/deeper"));
    QVERIFY(SysUtils::sameDrive(first.path(), first.path()));
    QVERIFY(SysUtils::sameDrive(first.path(), inner));
    // A trailing separator must not change the answer.
    QVERIFY(SysUtils::sameDrive(inner + u'/', first.path()));
    // A missing folder lies on no known drive, so the answer is no, even though its parent exists.
    QVERIFY(!SysUtils::sameDrive(first.path(), first.filePath(QStringLiteral("missing"))));
    // Two empty paths are equal as text but still must not count as one drive.
    QVERIFY(!SysUtils::sameDrive(QString(), QString()));
#ifndef Q_OS_WIN
    // QTemporaryDir replaces the XXXXXX with random characters and removes the folder when the
    // object goes out of scope.
    QTemporaryDir other(QStringLiteral("/dev/shm/ordavo-test-XXXXXX"));
    if (!other.isValid())
        QSKIP("no /dev/shm here");
    // With both places on one file system the check below would have no second drive to compare
    // with.
    if (SysUtils::sameDrive(QStringLiteral("/dev/shm"), QDir::tempPath()))
        QSKIP("the temporary folder lies in /dev/shm's file system here");
    QVERIFY(!SysUtils::sameDrive(first.path(), other.path()));
#endif
}

QTEST_GUILESS_MAIN(TestReadiness)
#include "test_readiness.moc"
