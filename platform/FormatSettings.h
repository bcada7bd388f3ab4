#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <array>

// The regional settings that date/time formatting reads. Patterns use the
// folder-name pattern language, not Qt's format syntax.
struct TFormatSettings
{
    QChar DateSeparator; // a null QChar means none
    QChar TimeSeparator; // a null QChar means none
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    std::array<QString, 12> ShortMonthNames; // [0] is January
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames; // [0] is Sunday
    std::array<QString, 7> LongDayNames;
    // Gregorian eras: [0] before, [1] after the start of the common era.
    std::array<QString, 2> EraNames{QStringLiteral("BC"), QStringLiteral("AD")};

    // Taken from a locale (QLocale::system() for the user's own), with Qt's
    // formats translated into the pattern language.
    static TFormatSettings fromLocale(const QLocale& locale);
};
