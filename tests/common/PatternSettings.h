/*
 * Supplies fixed inputs for date and time formatting tests: one set of German settings and one
 * moment to format with them. Each call returns a fresh value, so a test can alter its copy
 * without affecting another.
 */
#pragma once

#include "platform/FormatSettings.h"

#include <QDateTime>

// Regional settings written out by hand, German style with "." between date
// parts, so the expected folder names do not depend on Qt's locale data.
inline TFormatSettings germanStyleSettings()
{
    using namespace Qt::StringLiterals;
    TFormatSettings s;
    s.DateSeparator = u'.';
    s.TimeSeparator = u':';
    // In Delphi-style patterns "/" stands for DateSeparator, so the sample moment reads
    // 22.01.2011.
    s.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    s.LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.TimeAMString = QStringLiteral("vorm.");
    s.TimePMString = QStringLiteral("nachm.");
    s.ShortMonthNames = {u"Jan"_s, u"Feb"_s, u"Mär"_s, u"Apr"_s, u"Mai"_s, u"Jun"_s,
                         u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Okt"_s, u"Nov"_s, u"Dez"_s};
    s.LongMonthNames = {u"Januar"_s,    u"Februar"_s, u"März"_s,     u"April"_s,
                        u"Mai"_s,       u"Juni"_s,    u"Juli"_s,     u"August"_s,
                        u"September"_s, u"Oktober"_s, u"November"_s, u"Dezember"_s};
    // Sunday comes first, while QDate::dayOfWeek() counts Monday as 1 and Sunday as 7; dayOfWeek()
    // % 7 gives the index, so Saturday is 6, "Sa".
    s.ShortDayNames = {u"So"_s, u"Mo"_s, u"Di"_s, u"Mi"_s, u"Do"_s, u"Fr"_s, u"Sa"_s};
    s.LongDayNames = {u"Sonntag"_s,    u"Montag"_s,  u"Dienstag"_s, u"Mittwoch"_s,
                      u"Donnerstag"_s, u"Freitag"_s, u"Samstag"_s};
    s.EraNames = {u"v. Chr."_s, u"n. Chr."_s};
    return s;
}

// Saturday 22 January 2011, 14:05:09.007.
inline QDateTime sampleMoment()
{
    return QDateTime(QDate(2011, 1, 22), QTime(14, 5, 9, 7));
}
