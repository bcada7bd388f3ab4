#include "core/Readiness.h"

#include <QSet>
#include <QTest>

Q_DECLARE_METATYPE(Light)
Q_DECLARE_METATYPE(CountColour)

// Folders that "exist" in these cases; the rule takes the directory test as a function.
static const QSet<QString> ExistingFolders{QStringLiteral("/card"), QStringLiteral("/archive")};

class TestReadiness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rule_data();
    void rule();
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

    QTest::addRow("first start: all empty")
        << QString() << QString() << QString() << QString() << QString() << 0 << Light::Red << NothingChecked
        << PatternBlank << CountColour::Red;
    QTest::addRow("everything ready") << card << archive << jpg << pattern << card << 3 << Light::Green
                                      << QString() << QString() << CountColour::Black;
    QTest::addRow("not refreshed yet: yellow, start allowed")
        << card << archive << jpg << pattern << QString() << 0 << Light::Yellow << QString() << NotRefreshed
        << CountColour::Unchanged;
    QTest::addRow("source typed in other letter case after refresh")
        << QStringLiteral("/CARD") << archive << jpg << pattern << card << 0 << Light::Red << SourceMissing
        << NotRefreshed << CountColour::Unchanged;
    QTest::addRow("refreshed, nothing checked")
        << card << archive << jpg << pattern << card << 0 << Light::Red << NothingChecked << QString()
        << CountColour::Unchanged;
    QTest::addRow("both folders missing: later hint wins")
        << QStringLiteral("/nope") << QStringLiteral("/gone") << jpg << pattern << QString() << 0
        << Light::Red << TargetMissing << NotRefreshed << CountColour::Unchanged;
    QTest::addRow("both folders missing and no extensions")
        << QStringLiteral("/nope") << QStringLiteral("/gone") << QString() << pattern << QString() << 0
        << Light::Red << NoExtensions << NotRefreshed << CountColour::Unchanged;
    QTest::addRow("extensions of blanks only")
        << card << archive << QStringLiteral("   ") << pattern << card << 1 << Light::Red << NoExtensions
        << QString() << CountColour::Unchanged;
    QTest::addRow("pattern of blanks only: yellow, count red")
        << card << archive << jpg << QStringLiteral(" \t ") << card << 1 << Light::Yellow << QString()
        << PatternBlank << CountColour::Red;
    QTest::addRow("pattern blank and not refreshed: last yellow wins")
        << card << archive << jpg << QString() << QString() << 1 << Light::Yellow << QString() << NotRefreshed
        << CountColour::Red;
    QTest::addRow("red and yellow together: red shows")
        << card << QStringLiteral("/gone") << jpg << QString() << QString() << 1 << Light::Red
        << TargetMissing << NotRefreshed << CountColour::Red;
    QTest::addRow("changed source keeps yellow however many are checked")
        << QStringLiteral("/archive") << archive << jpg << pattern << card << 0 << Light::Yellow << QString()
        << NotRefreshed << CountColour::Unchanged;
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

    const Readiness r = evaluateReadiness({source, target, extensions, pattern, lastRefreshed, checked},
                                          [](const QString& p) { return ExistingFolders.contains(p); });
    QCOMPARE(r.light, light);
    QCOMPARE(r.redHint, redHint);
    QCOMPARE(r.yellowHint, yellowHint);
    QCOMPARE(r.countColour, countColour);
    QCOMPARE(r.startEnabled, light != Light::Red);
}

QTEST_GUILESS_MAIN(TestReadiness)
#include "test_readiness.moc"
