/*
 * Fills the date and time settings from a QLocale. The separators are found first in Qt's short
 * formats, then all four formats are translated with them into the pattern language; month, day
 * and era names are copied into arrays that start at 0.
 */
#include "platform/FormatSettings.h"

#include "platform/QtFormatTranslation.h"

namespace {

// Qt has no era names; the common abbreviations of a few languages, English
// for the rest.
std::array<QString, 2> eraNames(QLocale::Language language)
{
    // Chosen by language alone, whatever the territory; the text for before the era comes first.
    switch (language) {
    case QLocale::German:
        return {QStringLiteral("v. Chr."), QStringLiteral("n. Chr.")};
    case QLocale::French:
        return {QStringLiteral("av. J.-C."), QStringLiteral("ap. J.-C.")};
    case QLocale::Spanish:
        return {QStringLiteral("a. C."), QStringLiteral("d. C.")};
    case QLocale::Italian:
    case QLocale::Portuguese:
        return {QStringLiteral("a.C."), QStringLiteral("d.C.")};
    case QLocale::Dutch:
        return {QStringLiteral("v.Chr."), QStringLiteral("n.Chr.")};
    case QLocale::Danish:
    case QLocale::NorwegianBokmal:
    case QLocale::NorwegianNynorsk:
    case QLocale::Swedish:
        return {QStringLiteral("f.Kr."), QStringLiteral("e.Kr.")};
    case QLocale::Polish:
        return {QStringLiteral("p.n.e."), QStringLiteral("n.e.")};
    default:
        return {QStringLiteral("BC"), QStringLiteral("AD")};
    }
}

} // namespace

TFormatSettings TFormatSettings::fromLocale(const QLocale& locale)
{
    using namespace QtFormatTranslation;
    TFormatSettings s;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    // Both separators must be known before the patterns are made, since the translation puts a
    // placeholder in their place: "dd.MM.yy" gives '.' here and "dd/mm/yy" below.
    s.DateSeparator = dateSeparator(shortDate);
    s.TimeSeparator = timeSeparator(shortTime);
    s.TimeAMString = locale.amText();
    s.TimePMString = locale.pmText();
    s.ShortDateFormat = datePattern(shortDate, s.DateSeparator);
    // The long format uses the short one's separator, so with '.' the dot in "d. MMMM yyyy"
    // becomes '/' as well.
    s.LongDateFormat = datePattern(locale.dateFormat(QLocale::LongFormat), s.DateSeparator);
    // The AM and PM texts must be set by now: they decide whether the marker is written as "ampm"
    // or as "am/pm" or "AM/PM".
    s.ShortTimeFormat = timePattern(shortTime, s.TimeSeparator, s.TimeAMString, s.TimePMString);
    s.LongTimeFormat =
        timePattern(locale.timeFormat(QLocale::LongFormat), s.TimeSeparator, s.TimeAMString, s.TimePMString);
    for (int month = 1; month <= 12; ++month) {
        const auto index = static_cast<std::size_t>(month - 1);
        s.ShortMonthNames[index] = locale.monthName(month, QLocale::ShortFormat);
        s.LongMonthNames[index] = locale.monthName(month, QLocale::LongFormat);
    }
    // Qt counts Monday as 1 and Sunday as 7; the settings start with Sunday.
    for (int day = 0; day < 7; ++day) {
        const auto index = static_cast<std::size_t>(day);
        // Index 0 asks Qt for day 7, Sunday; 1 to 6 are Monday to Saturday in both countings.
        s.ShortDayNames[index] = locale.dayName(day == 0 ? 7 : day, QLocale::ShortFormat);
        s.LongDayNames[index] = locale.dayName(day == 0 ? 7 : day, QLocale::LongFormat);
    }
    s.EraNames = eraNames(locale.language());
    return s;
}
