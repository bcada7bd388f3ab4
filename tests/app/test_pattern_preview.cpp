/*
 * Types patterns into the real window and checks what the labels below the field show: the
 * preview, the number of characters and the colour of that number. init() builds a new window for
 * each test, with the clock pinned to a sample moment and the empty field ready for typing, and
 * cleanup() destroys it. The expected previews therefore rest on the pinned time, which the last
 * test exchanges halfway.
 */
#include "app/UfrmOrdavo_Main.h"
#include "common/PatternSettings.h"
#include "platform/Clock.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

// The preview and the character count under the pattern field, typed into the
// real window on its settings page.
class TestPatternPreview : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void blankPatternShowsNoPreview();
    void blanksAroundPlaceholderAreKept();
    void longPatternIsCutInPreviewOnly();
    void deletingLastCharacterEmptiesPreview();
    void previewTakesTheTimeOfTheChange();

private:
    QColor countColour() const { return m_count->palette().color(QPalette::WindowText); }

    std::unique_ptr<TfrmOrdalvoMain> m_window;
    // These three belong to m_window. init() looks them up anew, and they are not valid after
    // cleanup().
    QLineEdit* m_pattern = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_count = nullptr;
};

const QColor Red(255, 0, 0);
const QColor Black(0, 0, 0);

void TestPatternPreview::init()
{
    // Pinned again for every test, as previewTakesTheTimeOfTheChange() puts another time in its
    // place.
    Clock::setSource([] { return sampleMoment(); });
    m_window = std::make_unique<TfrmOrdalvoMain>(nullptr, DriveDetectionPaths{}, germanStyleSettings());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto* pages = m_window->findChild<QTabWidget*>(u"pgcOrdavoMain"_s);
    QVERIFY(pages);
    // The field can take the focus only when its page is the visible one.
    pages->setCurrentWidget(m_window->findChild<QWidget*>(u"tbcEinstellungen"_s));
    m_pattern = m_window->findChild<QLineEdit*>(u"edtZielordnerFormatierung"_s);
    m_preview = m_window->findChild<QLabel*>(u"lblFormatVorschau"_s);
    m_count = m_window->findChild<QLabel*>(u"lblAnzahlFormatierungszeichen"_s);
    QVERIFY(m_pattern && m_preview && m_count);
    QVERIFY(m_pattern->text().isEmpty());
    m_pattern->setFocus();
}

void TestPatternPreview::cleanup()
{
    m_window.reset();
}

void TestPatternPreview::cleanupTestCase()
{
    Clock::setSource({});
}

void TestPatternPreview::blankPatternShowsNoPreview()
{
    QTest::keyClicks(m_pattern, u"   "_s);
    QCOMPARE(m_pattern->text(), u"   "_s);
    QCOMPARE(m_preview->text(), QString());
    // Blanks count as characters, yet the pattern counts as empty: the number is 3 and still red.
    QCOMPARE(m_count->text(), u"3"_s);
    QCOMPARE(countColour(), Red);
    auto* yellow = m_window->findChild<QWidget*>(u"imgAmpelGELB"_s);
    QVERIFY(yellow);
    QCOMPARE(yellow->toolTip(), u"Zielordnerformatierung leer"_s);
}

void TestPatternPreview::blanksAroundPlaceholderAreKept()
{
    QTest::keyClicks(m_pattern, u" yyyy "_s);
    // The blanks are not trimmed in a pattern that has something else in it: 1 + 4 + 1 = 6
    // characters.
    QCOMPARE(m_preview->text(), u" 2011 "_s);
    QCOMPARE(m_count->text(), u"6"_s);
    QCOMPARE(countColour(), Black);
}

void TestPatternPreview::longPatternIsCutInPreviewOnly()
{
    QTest::keyClicks(m_pattern, QString(300, u'x'));
    QCOMPARE(m_pattern->text().size(), 300);
    QCOMPARE(m_count->text(), u"300"_s);
    // The preview stops at 256 characters, while the field and the number keep all 300.
    QCOMPARE(m_preview->text(), QString(256, u'x'));
    QCOMPARE(countColour(), Black);
}

void TestPatternPreview::deletingLastCharacterEmptiesPreview()
{
    QTest::keyClicks(m_pattern, u"y"_s);
    // A single y already stands for the year in two digits, so 2011 gives 11.
    QCOMPARE(m_preview->text(), u"11"_s);
    QCOMPARE(m_count->text(), u"1"_s);
    QCOMPARE(countColour(), Black);

    QTest::keyClick(m_pattern, Qt::Key_Backspace);
    QCOMPARE(m_pattern->text(), QString());
    QCOMPARE(m_preview->text(), QString());
    QCOMPARE(m_count->text(), u"0"_s);
    QCOMPARE(countColour(), Red);
}

void TestPatternPreview::previewTakesTheTimeOfTheChange()
{
    QTest::keyClicks(m_pattern, u"hh-nn-ss"_s);
    QCOMPARE(m_preview->text(), u"14-05-09"_s);

    // The preview does not follow the clock; the next change reads it anew.
    Clock::setSource([] { return QDateTime(QDate(2011, 1, 22), QTime(9, 30, 0)); });
    QCOMPARE(m_preview->text(), u"14-05-09"_s);
    // Each key typed is a change, so the whole preview, and not only the new end, takes the new
    // time.
    QTest::keyClicks(m_pattern, u" am/pm"_s);
    QCOMPARE(m_preview->text(), u"09-30-00 am"_s);
}

QTEST_MAIN(TestPatternPreview)
#include "test_pattern_preview.moc"
