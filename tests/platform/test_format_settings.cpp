/*
 * Checks how Qt's locale formats become patterns for DateTimeToString. The table tests feed single
 * format strings to QtFormatTranslation, the locale test compares finished dates and times with
 * Qt's own output, and the German and American tests pin the contents of
 * TFormatSettings::fromLocale together with texts made from them. In the patterns "/" and ":"
 * stand for the locale's separators, months are a small m and minutes an n, which explains most of
 * the expected strings.
 */
#include "common/PatternSettings.h"
#include "platform/DateTimeToString.h"
#include "platform/FormatSettings.h"
#include "platform/QtFormatTranslation.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The formatter writes ASCII digits; Qt writes the locale's own.
QString asciiDigits(QString text)
{
    // Goes by UTF-16 unit; for example the Arabic-Indic digit U+0661 has the digit value 1 and
    // becomes "1". Other characters stay as they are.
    for (QChar& c : text) {
        if (c.isDigit())
            c = QChar(u'0' + c.digitValue());
    }
    return text;
}

} // namespace

class TestFormatSettings : public QObject
{
    Q_OBJECT

private slots:
    void translatesQtTimeFormats_data();
    void translatesQtTimeFormats();
    void translatesQtDateFormats_data();
    void translatesQtDateFormats();
    void findsSeparators_data();
    void findsSeparators();
    void translatedFormatsMatchQt_data();
    void translatedFormatsMatchQt();
    void germanSettings();
    void americanSettings();
};

void TestFormatSettings::translatesQtTimeFormats_data()
{
    QTest::addColumn<QString>("qtFormat");
    QTest::addColumn<QString>("pattern");

    // Qt's m is the minute: n here, so it never depends on what precedes it.
    QTest::addRow("HH:mm") << u"HH:mm"_s << u"hh:nn"_s;
    // The separator handed over is ":", so the dots are plain text and pass through unquoted.
    QTest::addRow("H.mm.ss other separator") << u"H.mm.ss"_s << u"h.nn.ss"_s;
    // The time zone goes with the blank, comma or brackets that join it.
    QTest::addRow("zone after blank") << u"HH:mm:ss t"_s << u"hh:nn:ss"_s;
    QTest::addRow("zone after comma") << u"HH:mm:ss, t"_s << u"hh:nn:ss"_s;
    QTest::addRow("zone in parentheses") << u"H:mm:ss (t)"_s << u"h:nn:ss"_s;
    QTest::addRow("zone in brackets") << u"APh:mm:ss [t]"_s << u"ampmh:nn:ss"_s;
    QTest::addRow("zone first") << u"t HH:mm:ss"_s << u"hh:nn:ss"_s;
    QTest::addRow("zone first then AP") << u"t APh:mm:ss"_s << u"ampmh:nn:ss"_s;
    // Only one of the two blanks around the zone goes, so minutes and seconds stay apart.
    QTest::addRow("zone in the middle") << u"HH:mm t ss"_s << u"hh:nn ss"_s;
    // The dot after the quoted text belongs to the format and stays; the Cyrillic letter cannot be
    // taken for a field and needs no quotes.
    QTest::addRow("zone after quoted text") << u"H:mm:ss 'ч'. t"_s << u"h:nn:ss ч."_s;
    QTest::addRow("zone only") << u"t"_s << QString();
    // AM/PM: the locale's designators when their case already fits.
    QTest::addRow("AP after") << u"h:mm:ss AP t"_s << u"h:nn:ss ampm"_s;
    QTest::addRow("AP before") << u"AP h:mm"_s << u"ampm h:nn"_s;
    QTest::addRow("ap lower needs am/pm") << u"h:mm ap"_s << u"h:nn am/pm"_s;
    QTest::addRow("a lower needs am/pm") << u"h:mm a"_s << u"h:nn am/pm"_s;
    QTest::addRow("A upper") << u"h:mm A"_s << u"h:nn ampm"_s;
    // Literal letters are quoted so they stay text; quotes are undone first.
    QTest::addRow("quoted h") << u"HH 'h' mm"_s << u"hh 'h' nn"_s;
    QTest::addRow("unquoted literal letter") << u"Bh:mm"_s << u"'B'h:nn"_s;
    // Two single quotes mean one literal quote in Qt; the pattern holds it between double quotes.
    QTest::addRow("doubled quote") << u"HH''mm"_s << u"hh\"'\"nn"_s;
    // The text o'clock comes out in three quoted pieces: o, the single quote in double quotes, and
    // clock.
    QTest::addRow("quote inside quotes") << u"HH'o''clock'"_s << u"hh'o'\"'\"'clock'"_s;
    // An open quote runs to the end of the format, and the pattern closes it.
    QTest::addRow("unclosed quote") << u"HH 'Uhr"_s << u"hh 'Uhr'"_s;
    // Runs longer than Qt's fields are split; the pieces must not rejoin.
    QTest::addRow("HHH") << u"HHH"_s << u"hh''h"_s;
    QTest::addRow("mmm") << u"mmm"_s << u"nn''n"_s;
    // Two hour fields in Qt, but both turn into h. Without the empty quotes between them they
    // would read as one two-digit hour.
    QTest::addRow("hH") << u"hH"_s << u"h''h"_s;
    QTest::addRow("zzz") << u"ss.zzz"_s << u"ss.zzz"_s;
    // Both z and zzz turn into zzz; the pattern does not keep Qt's difference between them.
    QTest::addRow("z fraction") << u"ss.z"_s << u"ss.zzz"_s;
}

void TestFormatSettings::translatesQtTimeFormats()
{
    QFETCH(QString, qtFormat);
    QFETCH(QString, pattern);
    // The designators passed are in upper case, which is why AP and A give ampm while ap and a
    // need the spelled-out am/pm.
    QCOMPARE(QtFormatTranslation::timePattern(qtFormat, u':', u"AM"_s, u"PM"_s), pattern);
}

void TestFormatSettings::translatesQtDateFormats_data()
{
    QTest::addColumn<QString>("qtFormat");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("pattern");

    // The dot is the separator here, so it becomes "/", which the formatter turns back into the
    // locale's separator.
    QTest::addRow("dd.MM.yy") << u"dd.MM.yy"_s << QChar(u'.') << u"dd/mm/yy"_s;
    QTest::addRow("M/d/yy") << u"M/d/yy"_s << QChar(u'/') << u"m/d/yy"_s;
    QTest::addRow("names") << u"dddd, d. MMMM yyyy"_s << QChar(u'.') << u"dddd, d/ mmmm yyyy"_s;
    QTest::addRow("MMM") << u"d MMM yyyy"_s << QChar(u'/') << u"d mmm yyyy"_s;
    // Without a separator the hyphens are ordinary text.
    QTest::addRow("no separator") << u"yyyy-MM-dd"_s << QChar() << u"yyyy-mm-dd"_s;
    // A literal slash has to be quoted, or it would be shown as the separator, a hyphen here.
    QTest::addRow("other slash quoted") << u"yyyy-MM-dd/"_s << QChar(u'-') << u"yyyy/mm/dd'/'"_s;
    // A bare colon would be shown as the time separator.
    QTest::addRow("colon quoted") << u"dd:MM"_s << QChar(u'.') << u"dd':'mm"_s;
    QTest::addRow("quoted words") << u"d 'de' MMMM 'de' yyyy"_s << QChar(u'/') << u"d 'de' mmmm 'de' yyyy"_s;
    // Qt knows yy and yyyy only; a single y is text, and must be quoted so the formatter does not
    // take it for a year.
    QTest::addRow("single y literal") << u"d.y"_s << QChar(u'.') << u"d/'y'"_s;
    QTest::addRow("yyy") << u"yyy"_s << QChar() << u"yy'y'"_s;
    // Qt reads dddd and then d. Left unbroken, ddddd would ask the formatter for the whole short
    // date.
    QTest::addRow("ddddd split") << u"ddddd"_s << QChar() << u"dddd''d"_s;
    QTest::addRow("MMMMM split") << u"MMMMM"_s << QChar() << u"mmmm''m"_s;
    QTest::addRow("non-ASCII text unquoted") << u"yyyy年M月d日"_s << QChar() << u"yyyy年m月d日"_s;
    // A bare double quote would open quoted text in the pattern.
    QTest::addRow("double quote quoted") << u"d\"M"_s << QChar() << u"d'\"'m"_s;
    QTest::addRow("empty") << QString() << QChar() << QString();
}

void TestFormatSettings::translatesQtDateFormats()
{
    QFETCH(QString, qtFormat);
    QFETCH(QChar, separator);
    QFETCH(QString, pattern);
    QCOMPARE(QtFormatTranslation::datePattern(qtFormat, separator), pattern);
}

void TestFormatSettings::findsSeparators_data()
{
    QTest::addColumn<QString>("qtFormat");
    QTest::addColumn<bool>("date");
    QTest::addColumn<QChar>("separator");

    QTest::addRow("dd.MM.yy") << u"dd.MM.yy"_s << true << QChar(u'.');
    QTest::addRow("M/d/yy") << u"M/d/yy"_s << true << QChar(u'/');
    QTest::addRow("yyyy-MM-dd") << u"yyyy-MM-dd"_s << true << QChar(u'-');
    // The dot counts even though a blank follows it.
    QTest::addRow("dot and blank") << u"yy. M. d."_s << true << QChar(u'.');
    // U+200F is an invisible right-to-left mark between the field and the slash.
    QTest::addRow("bidi mark skipped") << u"d\u200F/M\u200F/yyyy"_s << true << QChar(u'/');
    QTest::addRow("blank only") << u"d MMM yyyy"_s << true << QChar();
    QTest::addRow("no fields") << u"'abc'"_s << true << QChar();
    QTest::addRow("HH:mm") << u"HH:mm"_s << false << QChar(u':');
    QTest::addRow("H.mm") << u"H.mm"_s << false << QChar(u'.');
    QTest::addRow("after AP") << u"AP h:mm"_s << false << QChar(u':');
    // A quoted word between the fields is no separator, nor are the blanks around it.
    QTest::addRow("quoted word") << u"HH 'h' mm"_s << false << QChar();
    QTest::addRow("AP between not a separator") << u"h-AP-mm"_s << false << QChar();
}

void TestFormatSettings::findsSeparators()
{
    QFETCH(QString, qtFormat);
    QFETCH(bool, date);
    QFETCH(QChar, separator);
    QCOMPARE(date ? QtFormatTranslation::dateSeparator(qtFormat)
                  : QtFormatTranslation::timeSeparator(qtFormat),
             separator);
}

void TestFormatSettings::translatedFormatsMatchQt_data()
{
    QTest::addColumn<QString>("localeName");
    // The list mixes field orders, separators, 12-hour clocks, text between fields and, with ar_EG
    // and fa_IR, digits that asciiDigits has to even out.
    for (const char* name : {"de_DE", "en_US", "en_GB", "fr_FR", "fr_CA", "fi_FI", "ja_JP", "ko_KR", "zh_CN",
                             "hu_HU", "bg_BG", "pt_BR", "ar_EG", "fa_IR"})
        QTest::addRow("%s", name) << QString::fromLatin1(name);
}

// What the regional formats show, expanded by the formatter, equals what Qt
// shows for its own format, apart from the time zone that is left out and the
// case of the AM/PM designator and the digits.
void TestFormatSettings::translatedFormatsMatchQt()
{
    QFETCH(QString, localeName);
    const QLocale locale(localeName);
    const TFormatSettings s = TFormatSettings::fromLocale(locale);
    // One moment is in the afternoon, the other in the morning with a one-digit day, hour and
    // minute, so both padding and the halves of the day are covered.
    for (const QDateTime& moment : {sampleMoment(), QDateTime(QDate(2009, 12, 3), QTime(9, 7, 0))}) {
        // ddddd asks for the short date, dddddd for the long date and t for the short time.
        QCOMPARE(DateTimeToString(u"ddddd"_s, moment, s),
                 asciiDigits(locale.toString(moment.date(), QLocale::ShortFormat)));
        QCOMPARE(DateTimeToString(u"dddddd"_s, moment, s),
                 asciiDigits(locale.toString(moment.date(), QLocale::LongFormat)));
        QCOMPARE(DateTimeToString(u"t"_s, moment, s).toUpper(),
                 asciiDigits(locale.toString(moment.time(), QLocale::ShortFormat)).toUpper());
    }
}

void TestFormatSettings::germanSettings()
{
    const TFormatSettings s = TFormatSettings::fromLocale(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(s.DateSeparator, QChar(u'.'));
    QCOMPARE(s.TimeSeparator, QChar(u':'));
    QCOMPARE(s.ShortDateFormat, u"dd/mm/yy"_s);
    QCOMPARE(s.LongDateFormat, u"dddd, d/ mmmm yyyy"_s);
    QCOMPARE(s.ShortTimeFormat, u"hh:nn"_s);
    QCOMPARE(s.LongTimeFormat, u"hh:nn:ss"_s);
    QCOMPARE(s.LongMonthNames[0], u"Januar"_s);
    QCOMPARE(s.LongMonthNames[2], u"März"_s);
    QCOMPARE(s.LongMonthNames[11], u"Dezember"_s);
    // Day names start at Sunday with index 0, unlike QLocale, where Monday is 1 and Sunday is 7.
    QCOMPARE(s.LongDayNames[0], u"Sonntag"_s);
    QCOMPARE(s.LongDayNames[6], u"Samstag"_s);
    // Only the beginning is compared, so a dot after the abbreviation makes no difference.
    QVERIFY(s.ShortDayNames[6].startsWith(u"Sa"));
    QVERIFY(s.ShortMonthNames[0].startsWith(u"Jan"));
    QCOMPARE(s.EraNames[1], u"n. Chr."_s);

    const QDateTime moment = sampleMoment();
    // c is the short date followed by the long time, with seconds.
    QCOMPARE(DateTimeToString(u"c"_s, moment, s), u"22.01.11 14:05:09"_s);
    QCOMPARE(DateTimeToString(u"dddddd"_s, moment, s), u"Samstag, 22. Januar 2011"_s);
    QCOMPARE(DateTimeToString(u"yyyy-mm-dd mmmm dddd g"_s, moment, s),
             u"2011-01-22 Januar Samstag n. Chr."_s);
    QCOMPARE(DateTimeToString(u"hh:nn"_s, moment, s), u"14:05"_s);
    // At exactly midnight c leaves the time out.
    QCOMPARE(DateTimeToString(u"c"_s, QDateTime(QDate(2011, 1, 22), QTime(0, 0)), s), u"22.01.11"_s);
}

void TestFormatSettings::americanSettings()
{
    const TFormatSettings s = TFormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(s.DateSeparator, QChar(u'/'));
    QCOMPARE(s.TimeSeparator, QChar(u':'));
    QCOMPARE(s.ShortDateFormat, u"m/d/yy"_s);
    QCOMPARE(s.LongDateFormat, u"dddd, mmmm d, yyyy"_s);
    QCOMPARE(s.ShortTimeFormat, u"h:nn ampm"_s);
    QCOMPARE(s.LongTimeFormat, u"h:nn:ss ampm"_s);
    QCOMPARE(s.TimeAMString, u"AM"_s);
    QCOMPARE(s.TimePMString, u"PM"_s);
    QCOMPARE(s.ShortMonthNames[0], u"Jan"_s);
    QCOMPARE(s.LongMonthNames[8], u"September"_s);
    QCOMPARE(s.ShortDayNames[6], u"Sat"_s);
    QCOMPARE(s.LongDayNames[0], u"Sunday"_s);
    QCOMPARE(s.EraNames[1], u"AD"_s);

    const QDateTime moment = sampleMoment();
    QCOMPARE(DateTimeToString(u"c"_s, moment, s), u"1/22/11 2:05:09 PM"_s);
    QCOMPARE(DateTimeToString(u"dddddd"_s, moment, s), u"Saturday, January 22, 2011"_s);
    // Half past midnight: hour 0 is shown as 12 on the 12-hour clock.
    QCOMPARE(DateTimeToString(u"t"_s, QDateTime(QDate(2011, 1, 22), QTime(0, 30)), s), u"12:30 AM"_s);
    // The designator is written even though the pattern has no hour.
    QCOMPARE(DateTimeToString(u"yyyy/mm/dd ampm g"_s, moment, s), u"2011/01/22 PM AD"_s);
}

QTEST_GUILESS_MAIN(TestFormatSettings)
#include "test_format_settings.moc"
