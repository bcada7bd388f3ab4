#include "app/Fonts.h"
#include "common/WindowHarness.h"
#include "history/ImportRecord.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>

// The page "Erweitert": where it sits, how it looks, and how its options are
// kept in the settings store beside the window's six values.
class TestAdvancedPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sitsBetweenSettingsAndHelp();
    void looksLikeTheSettingsPage_data();
    void looksLikeTheSettingsPage();
    void keyboardOrder();
    void storedOptions_data();
    void storedOptions();
    void badOptionLeavesTheStartAsItIs();
    void explanationsSayWhereFilesGo();
};

namespace {

const char* const Options[] = {"chkBereitsUebernommeneAbwaehlen", "chkPruefsummenliste"};
const QString ValueNames[] = {QStringLiteral("BereitsUebernommeneAbwaehlen"),
                              QStringLiteral("PruefsummenlisteAnlegen")};
const QByteArray Six =
    "[General]\nQuelle=/q\nZiel=/z\nOriginaldateienLoeschen=0\n"
    "QuellaufwerkAutomatischBestimmen=0\nZuKopierendeDateiendungen=JPG\nZielordnerFormat=yyyy\n";

QTabWidget* notebook(const WindowHarness& h)
{
    return h.child<QTabWidget>("pgcOrdavoMain");
}

} // namespace

void TestAdvancedPage::initTestCase()
{
    Fonts::load();
}

void TestAdvancedPage::sitsBetweenSettingsAndHelp()
{
    WindowHarness h;
    h.open();
    QTabWidget* tabs = notebook(h);
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions.append(tabs->tabText(i));
    QCOMPARE(captions, (QStringList{"Ordavo", "Einstellungen", "Erweitert", "Hilfe"}));
    QCOMPARE(tabs->widget(2), h.widget("tbcErweitert"));
    QCOMPARE(tabs->currentIndex(), 0);
    // Off until the user checks them.
    for (const char* name : Options)
        QVERIFY(!h.check(name)->isChecked());
}

void TestAdvancedPage::looksLikeTheSettingsPage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("likeOnSettings"); // a control of the same kind on "Einstellungen"

    const QColor navy(0, 0, 128), black(0, 0, 0), grey(128, 128, 128);
    QTest::newRow("grpbBereitsUebernommene")
        << QStringLiteral("Bereits übernommene Dateien:") << 13 << true << navy << "grpbDateiendungen";
    QTest::newRow("chkBereitsUebernommeneAbwaehlen")
        << QStringLiteral("Bereits übernommene Dateien nicht wieder anhaken") << 13 << true << black
        << "chkOriginaldateienLoeschen";
    QTest::newRow("lblBereitsUebernommeneAbwaehlen") << QString() << 11 << false << grey << "Label1";
    QTest::newRow("grpbPruefsummenliste")
        << QStringLiteral("Prüfsummenliste:") << 13 << true << navy << "grpbZielordnerFormat";
    QTest::newRow("chkPruefsummenliste") << QStringLiteral("Prüfsummenliste im Zielordner anlegen") << 13
                                         << true << black << "chkQuelllaufwerkAutomatischBestimmen";
    QTest::newRow("lblPruefsummenliste") << QString() << 11 << false << grey << "Label1";
    QTest::newRow("grpbOrdnerNachAufnahmedatum")
        << QStringLiteral("Zielordner:") << 13 << true << navy << "grpbZielordnerFormat";
    QTest::newRow("chkOrdnerNachAufnahmedatum")
        << QStringLiteral("Ordner nach Aufnahmedatum benennen (statt nach dem Zeitpunkt der Übertragung)")
        << 13 << true << black << "chkQuelllaufwerkAutomatischBestimmen";
    QTest::newRow("lblOrdnerNachAufnahmedatum") << QString() << 11 << false << grey << "Label1";
}

void TestAdvancedPage::looksLikeTheSettingsPage()
{
    QFETCH(QString, text);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);
    QFETCH(QString, likeOnSettings);
    WindowHarness h;
    TfrmOrdalvoMain& window = h.open();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    notebook(h)->setCurrentWidget(h.widget("tbcErweitert"));

    QWidget* control = h.widget(QTest::currentDataTag());
    QVERIFY(control);
    QVERIFY(control->isVisible());
    QVERIFY(h.widget("tbcErweitert")->isAncestorOf(control));
    if (auto* box = qobject_cast<QGroupBox*>(control))
        QCOMPARE(box->title(), text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        QCOMPARE(button->text(), text);
    else
        QVERIFY(!qobject_cast<QLabel*>(control)->text().isEmpty());

    const QWidget* model = h.widget(qPrintable(likeOnSettings));
    QVERIFY(model);
    for (const QWidget* w : {static_cast<const QWidget*>(control), model}) {
        QCOMPARE(w->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(w->font().pixelSize(), pixels);
        QCOMPARE(w->font().bold(), bold);
        QCOMPARE(w->palette().color(QPalette::Active, QPalette::WindowText), colour);
    }
    // The whole text shows within the page's width.
    QVERIFY(control->width() >= control->sizeHint().width() || qobject_cast<QLabel*>(control));
    QVERIFY(control->mapTo(&window, QPoint(control->width(), 0)).x() <= window.width());
}

void TestAdvancedPage::keyboardOrder()
{
    WindowHarness h;
    TfrmOrdalvoMain& window = h.open();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    notebook(h)->setCurrentWidget(h.widget("tbcErweitert"));
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());

    notebook(h)->tabBar()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), notebook(h)->tabBar());
    QStringList visited;
    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        visited.append(focus == notebook(h)->tabBar() ? QStringLiteral("pgcOrdavoMain")
                                                      : focus->objectName());
    }
    QCOMPARE(visited,
             (QStringList{"chkVorschaubilder", "chkBereitsUebernommeneAbwaehlen", "chkPruefsummenliste",
                          "chkZweitesZiel", "edtZweitesZiel", "btnZweitesZielVerzeichnisWaehlen",
                          "chkOrdnerNachAufnahmedatum", "chkKarteBeimEinsteckenUebernehmen",
                          "chkKarteDanachAuswerfen", "chkZusammenfassungZeigen", "pgcOrdavoMain"}));
}

// What the store holds before a start, what the page shows, what the user
// changes, and what the store holds after the close.
void TestAdvancedPage::storedOptions_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown");   // the two check marks as "1"/"0"
    QTest::addColumn<QString>("clicked"); // the options the user clicks before closing
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("afterClose"); // the two values; "<missing>" when not stored

    const QString missing = QStringLiteral("<missing>");
    // With every option off and never stored, the store holds only the six.
    QTest::addRow("not stored, left off") << Six << "00"
                                          << "" << QStringList{} << QStringList{missing, missing};
    QTest::addRow("not stored, one checked")
        << Six << "00"
        << "1" << QStringList{} << QStringList{missing, QStringLiteral("1")};
    QTest::addRow("stored on, left on")
        << QByteArray(Six + "BereitsUebernommeneAbwaehlen=1\nPruefsummenlisteAnlegen=1\n") << "11"
        << "" << QStringList{} << QStringList{"1", "1"};
    QTest::addRow("stored on, one switched off")
        << QByteArray(Six + "BereitsUebernommeneAbwaehlen=1\nPruefsummenlisteAnlegen=1\n") << "11"
        << "0" << QStringList{} << QStringList{"0", "1"};
    QTest::addRow("stored off stays stored") << QByteArray(Six + "BereitsUebernommeneAbwaehlen=0\n") << "00"
                                             << "" << QStringList{} << QStringList{"0", missing};
    // Only "1" switches an option on.
    QTest::addRow("other texts are off")
        << QByteArray(Six + "BereitsUebernommeneAbwaehlen=ja\nPruefsummenlisteAnlegen=true\n") << "00"
        << "" << QStringList{} << QStringList{"0", "0"};
    // The same type check and message as the six; the value that failed is
    // written from its box, so that one close mends it; the one after it was
    // not read and stays as it is.
    QTest::addRow("option of another type")
        << QByteArray(Six + "BereitsUebernommeneAbwaehlen=@ByteArray(1)\nPruefsummenlisteAnlegen=1\n") << "00"
        << "" << QStringList{"Ungültiger Datentyp für 'BereitsUebernommeneAbwaehlen'"}
        << QStringList{"0", "1"};
    // Reading stops at a bad value among the six: the options are not read
    // and stay as they are unless the user checks them.
    QTest::addRow("one of the six of another type")
        << QByteArray("[General]\nQuelle=@ByteArray(/q)\nBereitsUebernommeneAbwaehlen=1\n") << "00"
        << "1" << QStringList{"Ungültiger Datentyp für 'Quelle'"} << QStringList{"1", "1"};
}

void TestAdvancedPage::storedOptions()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    QFETCH(QString, clicked);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, afterClose);

    WindowHarness h;
    h.writeConfig(file);
    h.open();
    QCOMPARE(h.errors, errors);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(h.check(Options[i])->isChecked(), shown.at(i) == u'1');
    for (const QChar option : clicked)
        h.check(Options[option.digitValue()])->click();

    h.errors.clear();
    QVERIFY(h.window->close());
    QCOMPARE(h.errors, QStringList{});
    for (int i = 0; i < 2; ++i)
        QCOMPARE(h.savedValue(ValueNames[i]), afterClose.at(i));
}

void TestAdvancedPage::badOptionLeavesTheStartAsItIs()
{
    // A bad option is read after the six and after everything they start:
    // the six show, the light has been set.
    WindowHarness h;
    // Bytes, not text: a type the store refuses in the file and in the registry.
    h.writeConfig(Six + "PruefsummenlisteAnlegen=@ByteArray(1)\n");
    h.open();
    QCOMPARE(h.errors, QStringList{"Ungültiger Datentyp für 'PruefsummenlisteAnlegen'"});
    QCOMPARE(h.edit("edtZielordnerFormatierung")->text(), QStringLiteral("yyyy"));
    QCOMPARE(h.label("lblAnzahlFormatierungszeichen")->text(), QStringLiteral("4"));
    QCOMPARE(h.visibleLight(), QStringLiteral("imgAmpelROT"));
}

// The page "Hilfe" knows nothing of the options: their own explanations
// tell where their files are, with a tool the user's system can check the
// list with.
void TestAdvancedPage::explanationsSayWhereFilesGo()
{
    WindowHarness h;
    h.open();
    const QString record = h.label("lblBereitsUebernommeneAbwaehlen")->text();
    QVERIFY2(record.endsWith(QStringLiteral(" Die Liste steht in der Datei \"") +
                             QDir::toNativeSeparators(ImportRecord::defaultPath()) + QStringLiteral("\".")),
             qPrintable(record));
    QVERIFY(QDir::isAbsolutePath(ImportRecord::defaultPath()));

    const QString list = h.label("lblPruefsummenliste")->text();
    QVERIFY2(list.startsWith(QStringLiteral("Jeder Zielordner erhält neben den Kopien die Datei "
                                            "\"Ordavo.xxh128\"")),
             qPrintable(list));
#ifdef Q_OS_WIN
    QVERIFY2(list.endsWith(QStringLiteral(
                 "z.B. mit \"xxhsum.exe -H2 -c Ordavo.xxh128\" (xxHash) oder jedem Programm für "
                 "XXH128.")),
             qPrintable(list));
    QVERIFY(!list.contains(QStringLiteral("xxh128sum")));
#else
    QVERIFY2(list.endsWith(QStringLiteral("z.B. mit \"xxh128sum -c Ordavo.xxh128\".")), qPrintable(list));
#endif
}

QTEST_MAIN(TestAdvancedPage)
#include "test_advanced_page.moc"
