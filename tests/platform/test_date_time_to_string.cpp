/*
 * Checks the text DateTimeToString makes from a pattern, a moment and regional settings, mostly
 * for 22 January 2011, 14:05:09.007 in German style. The _data functions fill tables of patterns
 * and expected texts, and Qt Test runs the slot of the same name once per row. Tests of the
 * settings change a local copy, so nothing carries over from one test to another. The last test
 * compares no texts: it feeds in random patterns and checks only that each result keeps the length
 * limit and is well-formed UTF-16.
 */
#include "common/PatternSettings.h"
#include "platform/DateTimeToString.h"
#include "platform/FormatSettings.h"

#include <QElapsedTimer>
#include <QTest>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// True if each surrogate belongs to a pair of a high half followed by a low one. An empty text
// passes; a low half before a high one does not.
bool isWellFormedUtf16(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The length check comes before the look at the next unit, so a high half at the very end
        // falls through to the second test and is rejected. A full pair is skipped as one
        // character.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

} // namespace

class TestDateTimeToString : public QObject
{
    Q_OBJECT

private slots:
    void formatsSampleMoment_data();
    void formatsSampleMoment();
    void twelveHourClock_data();
    void twelveHourClock();
    void shortDateAndLongTime_data();
    void shortDateAndLongTime();
    void regionalFormatsStartAfresh();
    void expandingFormsInsideRegionalFormats();
    void missingSeparatorsGiveNothing();
    void eraAndYearBeforeCommonEra();
    void invalidMomentShowsZeros();
    void keepsWholeSurrogatePairsOnly();
    void cutsAt256CodeUnits_data();
    void cutsAt256CodeUnits();
    void randomPatternsStayWithinBounds();
};

void TestDateTimeToString::formatsSampleMoment_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    // The examples the help text promises.
    QTest::addRow("yyyy-mm-dd") << u"yyyy-mm-dd"_s << u"2011-01-22"_s;
    QTest::addRow("yyyy-mm-dd_hh-nn-ss") << u"yyyy-mm-dd_hh-nn-ss"_s << u"2011-01-22_14-05-09"_s;
    QTest::addRow("hh-mm minute") << u"hh-mm"_s << u"14-05"_s;
    // The day between the hour and mm makes mm the month again: 01, not 05.
    QTest::addRow("hh-dd-mm month") << u"hh-dd-mm"_s << u"14-22-01"_s;
    QTest::addRow("yy.m.d") << u"yy.m.d"_s << u"11.1.22"_s;
    QTest::addRow("z") << u"z"_s << u"7"_s;
    QTest::addRow("zzz") << u"zzz"_s << u"007"_s;
    // An am/pm form after the hour already turns it to the twelve-hour clock, so 14 becomes 2.
    QTest::addRow("h am/pm") << u"h am/pm"_s << u"2 pm"_s;
    QTest::addRow("hh AM/PM") << u"hh AM/PM"_s << u"02 PM"_s;
    QTest::addRow("h a/p") << u"h a/p"_s << u"2 p"_s;
    QTest::addRow("quoted Ski") << u"'Ski' yyyy"_s << u"Ski 2011"_s;
    // Outside quotes S is the seconds placeholder and gives 9, while k and i stand for nothing and
    // are copied.
    QTest::addRow("unquoted Ski") << u"Ski yyyy"_s << u"9ki 2011"_s;
    // Y and yyy are separate runs because their case differs: 11 from the first, 2011 from the
    // second.
    QTest::addRow("Yyyy two runs") << u"Yyyy"_s << u"112011"_s;
    // A slash stands for the date separator of the settings, here a dot.
    QTest::addRow("dd/mm/yyyy") << u"dd/mm/yyyy"_s << u"22.01.2011"_s;

    // Runs: length chooses the form, case splits runs, placeholders in either case.
    QTest::addRow("y") << u"y"_s << u"11"_s;
    // One or two letters give a two-digit year, three or more the full year.
    QTest::addRow("yyy") << u"yyy"_s << u"2011"_s;
    QTest::addRow("yyyyyy") << u"yyyyyy"_s << u"2011"_s;
    QTest::addRow("YYYY") << u"YYYY"_s << u"2011"_s;
    QTest::addRow("yYYY") << u"yYYY"_s << u"112011"_s;
    QTest::addRow("MM upper") << u"MM"_s << u"01"_s;
    QTest::addRow("mmm") << u"mmm"_s << u"Jan"_s;
    QTest::addRow("mmmm") << u"mmmm"_s << u"Januar"_s;
    // Runs longer than the longest form fall back to it, so six letters give the same month name
    // as four.
    QTest::addRow("mmmmmm") << u"mmmmmm"_s << u"Januar"_s;
    QTest::addRow("mM two runs") << u"mM"_s << u"11"_s;
    QTest::addRow("d dd") << u"d dd"_s << u"22 22"_s;
    QTest::addRow("ddd") << u"ddd"_s << u"Sa"_s;
    QTest::addRow("dddd") << u"dddd"_s << u"Samstag"_s;
    // Five letters expand the short date format of the settings; six or more expand the long one.
    QTest::addRow("ddddd") << u"ddddd"_s << u"22.01.2011"_s;
    QTest::addRow("dddddd") << u"dddddd"_s << u"Samstag, 22. Januar 2011"_s;
    QTest::addRow("dddddddd") << u"dddddddd"_s << u"Samstag, 22. Januar 2011"_s;
    QTest::addRow("Dddd two runs") << u"Dddd"_s << u"22Sa"_s;
    QTest::addRow("h hh hhh") << u"h hh hhh"_s << u"14 14 14"_s;
    QTest::addRow("n nn nnn") << u"n nn nnn"_s << u"5 05 05"_s;
    QTest::addRow("s ss sss") << u"s ss sss"_s << u"9 09 09"_s;
    QTest::addRow("zz") << u"zz"_s << u"07"_s;
    QTest::addRow("zzzz") << u"zzzz"_s << u"007"_s;
    QTest::addRow("ZZZ") << u"ZZZ"_s << u"007"_s;
    // A single t expands the short time format, two or more the long one.
    QTest::addRow("t") << u"t"_s << u"14:05"_s;
    QTest::addRow("tt") << u"tt"_s << u"14:05:09"_s;
    QTest::addRow("tttt") << u"tttt"_s << u"14:05:09"_s;
    QTest::addRow("Tt two runs") << u"Tt"_s << u"14:0514:05"_s;
    // The short date, a blank and the long time. Repeating the letter changes nothing, as the next
    // row shows.
    QTest::addRow("c") << u"c"_s << u"22.01.2011 14:05:09"_s;
    QTest::addRow("ccc one run") << u"ccc"_s << u"22.01.2011 14:05:09"_s;
    QTest::addRow("e") << u"e"_s << u"11"_s;
    QTest::addRow("ee") << u"ee"_s << u"11"_s;
    QTest::addRow("eee") << u"eee"_s << u"2011"_s;
    // The era name is the same however long the run is.
    QTest::addRow("g") << u"g"_s << u"n. Chr."_s;
    QTest::addRow("ggg") << u"ggg"_s << u"n. Chr."_s;

    // The remembered letter decides whether m is a minute.
    QTest::addRow("hh:nn") << u"hh:nn"_s << u"14:05"_s;
    QTest::addRow("h:m") << u"h:m"_s << u"14:5"_s;
    QTest::addRow("hhmm") << u"hhmm"_s << u"1405"_s;
    // After an hour a long run of m is still a minute with at most two digits, not a month name.
    QTest::addRow("hhmmm minute") << u"hhmmm"_s << u"1405"_s;
    QTest::addRow("hhmmmm minute") << u"hhmmmm"_s << u"1405"_s;
    QTest::addRow("HH-MM") << u"HH-MM"_s << u"14-05"_s;
    // Quoted text between the hour and mm does not make the formatter forget the hour.
    QTest::addRow("quote keeps H") << u"hh'x'mm"_s << u"14x05"_s;
    QTest::addRow("double quote keeps H") << u"hh\"x\"mm"_s << u"14x05"_s;
    QTest::addRow("non-ASCII keeps H") << u"hhämm"_s << u"14ä05"_s;
    QTest::addRow("separator keeps H") << u"hh/mm"_s << u"14.05"_s;
    // An unquoted letter that is no placeholder does count as the last letter seen, so mm is the
    // month here: 01 after the b.
    QTest::addRow("literal letter ends H") << u"hhbmm"_s << u"14b01"_s;
    // The first mm counts as a minute and takes the place of the hour in memory, so the second mm
    // is the month.
    QTest::addRow("minute then N") << u"hh mm mm"_s << u"14 05 01"_s;
    // M and m are two runs: the first follows the hour and gives minute 5, the second then gives
    // month 1.
    QTest::addRow("minute then N mixed case") << u"hh-Mm"_s << u"14-51"_s;
    QTest::addRow("nn then month") << u"hh nn mm"_s << u"14 05 01"_s;
    QTest::addRow("t then month") << u"t mm"_s << u"14:05 01"_s;
    QTest::addRow("expansion ends H") << u"hh ddddd mm"_s << u"14 22.01.2011 01"_s;

    // The forms beginning with a.
    QTest::addRow("Am/Pm as typed") << u"Am/Pm"_s << u"Pm"_s;
    QTest::addRow("A/p as typed") << u"A/p"_s << u"p"_s;
    // This form takes its text from the settings and ignores the case of the pattern.
    QTest::addRow("ampm") << u"ampm"_s << u"nachm."_s;
    QTest::addRow("AmPm") << u"AmPm"_s << u"nachm."_s;
    QTest::addRow("aaa") << u"aaa"_s << u"Sa"_s;
    QTest::addRow("aaaa") << u"aaaa"_s << u"Samstag"_s;
    QTest::addRow("AaAa") << u"AaAa"_s << u"Samstag"_s;
    // Four letters make the day name; the fifth has no form of its own and is copied.
    QTest::addRow("aaaaa") << u"aaaaa"_s << u"Samstaga"_s;
    QTest::addRow("a alone") << u"a"_s << u"a"_s;
    QTest::addRow("aa") << u"aa"_s << u"aa"_s;
    // Nothing matches as a whole, so each character counts alone: a copied, m as month 1, the
    // slash as a dot, p copied.
    QTest::addRow("am/p is a then m") << u"am/p"_s << u"a1.p"_s;
    // ampm is recognised first, and the four letters after it then form the day name.
    QTest::addRow("ampm before aaaa") << u"ampmaaaa"_s << u"nachm.Samstag"_s;

    // Quotes, separators and other characters.
    QTest::addRow("quoted placeholders") << u"'yyyy' \"mm\""_s << u"yyyy mm"_s;
    // Inside one kind of quote the other kind is ordinary text.
    QTest::addRow("other quote inside") << u"'a\"b' \"c'd\""_s << u"a\"b c'd"_s;
    QTest::addRow("quoted empty text") << u"''"_s << QString();
    // An unclosed quote reaches to the end of the pattern, so mm and dd are copied as letters.
    QTest::addRow("unclosed single quote") << u"yyyy 'mm dd"_s << u"2011 mm dd"_s;
    QTest::addRow("unclosed double quote") << u"yyyy \"hh"_s << u"2011 hh"_s;
    QTest::addRow("lone quote at end") << u"yyyy'"_s << u"2011"_s;
    QTest::addRow("blanks kept") << u" yyyy "_s << u" 2011 "_s;
    QTest::addRow("only blanks") << u"   "_s << u"   "_s;
    // The backslash passes through unchanged; folder patterns such as yyyy\mm rely on this to make
    // nested folders.
    QTest::addRow("backslash copied") << u"yyyy\\mm"_s << u"2011\\01"_s;
    // Letter by letter: G gives the era, e the year 11, b, u and r are copied, t gives 14:05, s
    // gives 9, t gives 14:05 again, a is copied and g gives the era.
    QTest::addRow("letters of words are placeholders")
        << u"Geburtstag"_s << u"n. Chr.11bur14:05914:05an. Chr."_s;
    QTest::addRow("words without placeholders") << u"yyyy Urlaub"_s << u"2011 Urlaub"_s;
    QTest::addRow("umlauts") << u"Ölkur ÄÖÜß yy"_s << u"Ölkur ÄÖÜß 11"_s;
    QTest::addRow("empty pattern") << QString() << QString();
}

void TestDateTimeToString::formatsSampleMoment()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(DateTimeToString(pattern, sampleMoment(), germanStyleSettings()), expected);
}

void TestDateTimeToString::twelveHourClock_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("expected");

    // On the twelve-hour clock hour 0 is shown as 12 and hours from 13 on lose 12, while 12 itself
    // stays.
    QTest::addRow("hour 0") << u"h am/pm"_s << 0 << u"12 am"_s;
    QTest::addRow("hour 1") << u"h am/pm"_s << 1 << u"1 am"_s;
    QTest::addRow("hour 11") << u"hh a/p"_s << 11 << u"11 a"_s;
    QTest::addRow("hour 12") << u"h am/pm"_s << 12 << u"12 pm"_s;
    QTest::addRow("hour 13") << u"hh am/pm"_s << 13 << u"01 pm"_s;
    QTest::addRow("hour 23") << u"h ampm"_s << 23 << u"11 nachm."_s;
    QTest::addRow("hour 0 ampm") << u"h ampm"_s << 0 << u"12 vorm."_s;
    QTest::addRow("without am/pm 24h") << u"h"_s << 0 << u"0"_s;

    // Earlier form: the clock stays on twelve hours for the rest of the pattern.
    QTest::addRow("am/pm before") << u"am/pm hh"_s << 14 << u"pm 02"_s;
    QTest::addRow("a/p before, two hours") << u"a/p h h"_s << 14 << u"p 2 2"_s;
    QTest::addRow("ampm before") << u"ampm h"_s << 0 << u"vorm. 12"_s;
    QTest::addRow("aaaa is no am/pm") << u"aaaa hh"_s << 14 << u"Samstag 14"_s;

    // Look-ahead: the first a outside quotes before any h decides; an h stops
    // the scan inside quotes too.
    QTest::addRow("look-ahead over text") << u"hh-nn am/pm"_s << 14 << u"02-05 pm"_s;
    // The scan from hh meets the second h first, so hh shows 14; the scan from that h reaches
    // am/pm and shows 2.
    QTest::addRow("second hour stops look-ahead") << u"hh h am/pm"_s << 14 << u"14 2 pm"_s;
    // The a of ax begins no am/pm form, yet it ends the scan, so the real am/pm after it no longer
    // affects the hour.
    QTest::addRow("other a stops look-ahead") << u"hh ax am/pm"_s << 14 << u"14 ax pm"_s;
    QTest::addRow("aaaa stops look-ahead") << u"hh aaaa am/pm"_s << 14 << u"14 Samstag pm"_s;
    QTest::addRow("quoted am/pm ignored") << u"hh 'am/pm'"_s << 14 << u"14 am/pm"_s;
    QTest::addRow("quoted a skipped") << u"hh 'a' am/pm"_s << 14 << u"02 a pm"_s;
    QTest::addRow("quoted h stops look-ahead") << u"hh \"h\" a/p"_s << 14 << u"14 h p"_s;
    QTest::addRow("quoted word with h stops look-ahead") << u"hh 'Uhr' am/pm"_s << 14 << u"14 Uhr pm"_s;
    QTest::addRow("quoted capital H stops look-ahead") << u"h 'H' ampm"_s << 14 << u"14 H nachm."_s;
    QTest::addRow("quoted text without h looked over") << u"hh 'Zeit' am/pm"_s << 14 << u"02 Zeit pm"_s;
    QTest::addRow("quote after am/pm irrelevant") << u"h am/pm 'x"_s << 14 << u"2 pm x"_s;
    // Every quote of either kind toggles during the look-ahead: after three
    // quotes the scan believes it is inside quotes, although the pattern
    // itself closed the double-quoted text.
    QTest::addRow("quote kinds toggle alike") << u"hh \"'\" am/pm"_s << 14 << u"14 ' pm"_s;
    QTest::addRow("unclosed quote hides am/pm") << u"hh 'x am/pm"_s << 14 << u"14 x am/pm"_s;
}

void TestDateTimeToString::twelveHourClock()
{
    QFETCH(QString, pattern);
    QFETCH(int, hour);
    QFETCH(QString, expected);
    // Only the hour varies between rows; a minute of 5 is what the row with nn expects.
    const QDateTime moment(QDate(2011, 1, 22), QTime(hour, 5, 9, 7));
    QCOMPARE(DateTimeToString(pattern, moment, germanStyleSettings()), expected);
}

void TestDateTimeToString::shortDateAndLongTime_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");

    QTest::addRow("midnight") << QTime(0, 0, 0, 0) << u"[22.01.2011]"_s;
    // Milliseconds do not count: the time is left out when hour, minute and second are all zero.
    QTest::addRow("midnight with milliseconds") << QTime(0, 0, 0, 999) << u"[22.01.2011]"_s;
    QTest::addRow("one second past") << QTime(0, 0, 1) << u"[22.01.2011 00:00:01]"_s;
    QTest::addRow("one minute past") << QTime(0, 1, 0) << u"[22.01.2011 00:01:00]"_s;
    QTest::addRow("one hour past") << QTime(1, 0, 0) << u"[22.01.2011 01:00:00]"_s;
    QTest::addRow("afternoon") << QTime(14, 5, 9, 7) << u"[22.01.2011 14:05:09]"_s;
}

void TestDateTimeToString::shortDateAndLongTime()
{
    QFETCH(QTime, time);
    QFETCH(QString, expected);
    // The brackets make a stray blank visible: at midnight the blank between date and time has to
    // go as well.
    QCOMPARE(DateTimeToString(u"[c]"_s, QDateTime(QDate(2011, 1, 22), time), germanStyleSettings()),
             expected);
}

void TestDateTimeToString::regionalFormatsStartAfresh()
{
    // One copy serves the whole test, so each assignment below stays in force for the checks after
    // it.
    TFormatSettings s = germanStyleSettings();
    // Inside the short date format m is the month even after an outer hour.
    s.ShortDateFormat = u"mm"_s;
    // If the outer hour were remembered inside the short date, mm would be the minute and the
    // result 14.05.
    QCOMPARE(DateTimeToString(u"hh/ddddd"_s, sampleMoment(), s), u"14.01"_s);

    // The twelve-hour state neither leaks in nor out of a regional format.
    s.ShortTimeFormat = u"hh"_s;
    QCOMPARE(DateTimeToString(u"am/pm t"_s, sampleMoment(), s), u"pm 14"_s);
    // The scan for am/pm also ends at the border of the regional format: the hh inside t does not
    // see the am/pm that follows outside.
    QCOMPARE(DateTimeToString(u"t am/pm"_s, sampleMoment(), s), u"14 pm"_s);
    s.ShortTimeFormat = u"h ampm"_s;
    // The ampm inside the format turns only its own hour to 2; the hh after it is back at 14.
    QCOMPARE(DateTimeToString(u"t hh"_s, sampleMoment(), s), u"2 nachm. 14"_s);

    // Literal letters of a regional format count inside it only.
    s.LongTimeFormat = u"hh'h'nn"_s;
    QCOMPARE(DateTimeToString(u"tt"_s, sampleMoment(), s), u"14h05"_s);
}

void TestDateTimeToString::expandingFormsInsideRegionalFormats()
{
    // Regional formats expand one level deep; inside them the expanding forms
    // yield nothing, so a format naming itself cannot recurse.
    TFormatSettings s = germanStyleSettings();
    // Each of the five expanding forms leaves an empty place between the bars, while dd still
    // gives 22.
    s.ShortDateFormat = u"dd[c|t|tt|ddddd|dddddd]"_s;
    s.LongTimeFormat = u"tt"_s;
    QCOMPARE(DateTimeToString(u"ddddd"_s, sampleMoment(), s), u"22[||||]"_s);
    // The time is not midnight, so c adds its blank before the long time format, which yields
    // nothing. That explains the blank at the end.
    QCOMPARE(DateTimeToString(u"c"_s, sampleMoment(), s), u"22[||||] "_s);
    QCOMPARE(DateTimeToString(u"tt"_s, sampleMoment(), s), QString());
}

void TestDateTimeToString::missingSeparatorsGiveNothing()
{
    TFormatSettings s = germanStyleSettings();
    // A null character means that no separator is set, and the slash and colon then vanish from
    // the result.
    s.DateSeparator = QChar();
    s.TimeSeparator = QChar();
    QCOMPARE(DateTimeToString(u"dd/mm/yyyy hh:nn"_s, sampleMoment(), s), u"22012011 1405"_s);
    // Inside quotes both signs are plain text, whatever the settings say.
    QCOMPARE(DateTimeToString(u"'/:'"_s, sampleMoment(), s), u"/:"_s);

    s.DateSeparator = u'-';
    s.TimeSeparator = u'.';
    QCOMPARE(DateTimeToString(u"yyyy/mm/dd hh:nn"_s, sampleMoment(), s), u"2011-01-22 14.05"_s);
}

void TestDateTimeToString::eraAndYearBeforeCommonEra()
{
    const TFormatSettings s = germanStyleSettings();
    // Numbers are padded but never cut.
    QCOMPARE(DateTimeToString(u"e ee eee yyyy"_s, QDateTime(QDate(2005, 3, 15), QTime(12, 0)), s),
             u"5 05 2005 2005"_s);
    // The width is a minimum, so a year of five digits is shown in full.
    QCOMPARE(DateTimeToString(u"yyyy"_s, QDateTime(QDate(12345, 3, 15), QTime(12, 0)), s), u"12345"_s);
    // Short years are filled up with zeros to the width of the form: 7 becomes 0007 and 07.
    QCOMPARE(DateTimeToString(u"yyyy yy"_s, QDateTime(QDate(7, 3, 15), QTime(12, 0)), s), u"0007 07"_s);
    // Qt's calendar has no year 0: year -44 is 44 before the common era.
    QCOMPARE(DateTimeToString(u"e eee g"_s, QDateTime(QDate(-44, 3, 15), QTime(12, 0)), s),
             u"44 0044 v. Chr."_s);
}

void TestDateTimeToString::invalidMomentShowsZeros()
{
    // Numbers of an invalid moment become zeros and names become empty. Its time counts as
    // midnight, so c ends after the date.
    QCOMPARE(DateTimeToString(u"yyyy-mm-dd[mmm|dddd|aaa] hh:nn c"_s, QDateTime(), germanStyleSettings()),
             u"0000-00-00[||] 00:00 00.00.0000"_s);
}

void TestDateTimeToString::keepsWholeSurrogatePairsOnly()
{
    const QString palm = QString::fromUcs4(U"\U0001F334");
    // The character lies outside the basic plane and takes two code units, which the tests of the
    // limit build on.
    QCOMPARE(palm.size(), 2);
    const TFormatSettings s = germanStyleSettings();
    QCOMPARE(DateTimeToString(palm + u" yyyy"_s, sampleMoment(), s), palm + u" 2011"_s);
    QCOMPARE(DateTimeToString(u"'"_s + palm + u"'"_s, sampleMoment(), s), palm);

    // A lone half is no character and is left out, wherever it stands.
    const QString loneHigh(QChar(0xD83C));
    const QString loneLow(QChar(0xDC80));
    QCOMPARE(DateTimeToString(loneHigh + u"yy"_s + loneLow, sampleMoment(), s), u"11"_s);
    QCOMPARE(DateTimeToString(u"'"_s + loneLow + loneHigh + u"'x"_s + loneHigh, sampleMoment(), s), u"x"_s);
    // Both halves are present but in the wrong order, so they form no pair and both are dropped.
    QCOMPARE(DateTimeToString(loneLow + loneHigh + u"yy"_s, sampleMoment(), s), u"11"_s);
}

void TestDateTimeToString::cutsAt256CodeUnits_data()
{
    const QString palm = QString::fromUcs4(U"\U0001F334");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    QTest::addRow("300 plain") << QString(300, u'x') << QString(256, u'x');
    QTest::addRow("256 plain") << QString(256, u'x') << QString(256, u'x');
    QTest::addRow("300 blanks") << QString(300, u' ') << QString(256, u' ');
    QTest::addRow("300 quoted") << u"'"_s + QString(300, u'y') + u"'"_s << QString(256, u'y');
    // The limit applies to the result: 100 times five units are 500, of which 51 full repetitions
    // and a single 2 remain.
    QTest::addRow("expanded beyond") << u"yyyy "_s.repeated(100) << u"2011 "_s.repeated(100).left(256);
    QTest::addRow("cut inside a number") << QString(255, u'x') + u"yyyy"_s << QString(255, u'x') + u"2"_s;
    // 254 units plus the pair make exactly 256, so the pair stays and only the last x is lost.
    QTest::addRow("pair fits") << QString(254, u'x') + palm + u"x"_s << QString(254, u'x') + palm;
    // One unit of space is left and the pair needs two, so it goes entirely and the result stops
    // at 255.
    QTest::addRow("pair not split") << QString(255, u'x') + palm + u"x"_s << QString(255, u'x');
    QTest::addRow("pairs only") << palm.repeated(200) << palm.repeated(128);
}

void TestDateTimeToString::cutsAt256CodeUnits()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    const QString name = DateTimeToString(pattern, sampleMoment(), germanStyleSettings());
    // Compared first because a wrong length is easier to read in the log than two texts of 256
    // characters.
    QCOMPARE(name.size(), expected.size());
    QCOMPARE(name, expected);
}

void TestDateTimeToString::randomPatternsStayWithinBounds()
{
    // Pieces that steer the formatter into every branch: placeholder letters
    // in both cases, the a-forms, quotes, separators, non-ASCII text, whole
    // surrogate pairs and lone halves.
    const QList<QString> pieces = {u"y"_s,
                                   u"Y"_s,
                                   u"m"_s,
                                   u"M"_s,
                                   u"d"_s,
                                   u"D"_s,
                                   u"h"_s,
                                   u"H"_s,
                                   u"n"_s,
                                   u"s"_s,
                                   u"z"_s,
                                   u"t"_s,
                                   u"T"_s,
                                   u"c"_s,
                                   u"e"_s,
                                   u"g"_s,
                                   u"a"_s,
                                   u"A"_s,
                                   u"p"_s,
                                   u"P"_s,
                                   u"/"_s,
                                   u":"_s,
                                   u"'"_s,
                                   u"\""_s,
                                   u" "_s,
                                   u"-"_s,
                                   u"x"_s,
                                   u"ä"_s,
                                   u"am/pm"_s,
                                   u"a/p"_s,
                                   u"ampm"_s,
                                   u"aaaa"_s,
                                   u"ddddd"_s,
                                   u"\U0001F334"_s,
                                   QString(QChar(0xD83C)),
                                   QString(QChar(0xDC80)),
                                   QString(QChar(0xDFFF)),
                                   QString(QChar(0x0000)),
                                   QString(QChar(0xFFFF))};

    // The fixed seed repeats the same patterns on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20110122);
    // Gives 0 to bound - 1. The bound has to be at least 1, since the distribution needs a range
    // that is not empty.
    const auto pick = [&random](int bound) {
        return std::uniform_int_distribution<int>(0, bound - 1)(random);
    };

    // Regional formats drawn from the same pieces, so expansions meet the
    // same mix, nested expanding forms included.
    const auto randomText = [&](int maxPieces) {
        QString text;
        // The count can be 0, so empty patterns and empty regional formats occur as well. It
        // counts pieces, and some of these are several code units long.
        const int count = pick(maxPieces + 1);
        text.reserve(count * 2);
        for (int k = 0; k < count; ++k)
            text += pieces[pick(static_cast<int>(pieces.size()))];
        return text;
    };

    TFormatSettings s = germanStyleSettings();
    QElapsedTimer timer;
    timer.start();
    constexpr int Patterns = 300000;
    for (int round = 0; round < Patterns; ++round) {
        // New settings every 1000 rounds make 300 sets in all. Round 0 draws one too, so the
        // German formats are replaced before the first pattern.
        if (round % 1000 == 0) {
            s.ShortDateFormat = randomText(12);
            s.LongDateFormat = randomText(12);
            s.ShortTimeFormat = randomText(12);
            s.LongTimeFormat = randomText(12);
            s.DateSeparator = pick(4) == 0 ? QChar() : QChar(u'.');
            s.TimeSeparator = pick(4) == 0 ? QChar() : QChar(0xD83C); // a lone half as separator too
        }
        // Mostly short patterns; now and then one long enough to hit the limit.
        const QString pattern = randomText(pick(50) == 0 ? 400 : 24);
        // Days stop at 28 so that each month has them, and UTC has no hour skipped by a clock
        // change; each moment drawn is therefore valid.
        const QDateTime moment(QDate(1 + pick(9999), 1 + pick(12), 1 + pick(28)),
                               QTime(pick(24), pick(60), pick(60), pick(1000)), Qt::UTC);
        const QString name = DateTimeToString(pattern, moment, s);
        // Both rules hold for any input, which is why no expected text is needed here.
        if (name.size() > DateTimeToStringMaxLength || !isWellFormedUtf16(name)) {
            // Percent-encoding keeps control characters and non-ASCII text readable in the log.
            // The texts go into one arg() call because it fills the places in a single pass;
            // chained calls could mistake percent signs from the encoded pattern for places.
            QFAIL(qPrintable(u"pattern %1 gave %2 code units: %3"_s.arg(
                QString::fromLatin1(pattern.toUtf8().toPercentEncoding()), QString::number(name.size()),
                QString::fromLatin1(name.toUtf8().toPercentEncoding()))));
        }
    }
    // The time is only reported; no limit is checked.
    qInfo("%d random patterns in %lld ms", Patterns, static_cast<long long>(timer.elapsed()));
}

QTEST_GUILESS_MAIN(TestDateTimeToString)
#include "test_date_time_to_string.moc"
