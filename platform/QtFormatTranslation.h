#pragma once

#include <QChar>
#include <QString>

// Qt's date/time format syntax (QLocale::dateFormat, timeFormat) turned into
// the folder-name pattern language, so the regional formats can be expanded
// by the same formatter as the user's pattern.
namespace QtFormatTranslation {

// The separator of a Qt date format: the first punctuation character between
// two date fields (d, M, y); a null QChar when there is none.
QChar dateSeparator(const QString& qtFormat);

// The separator of a Qt time format: the first punctuation character between
// two time fields (h, H, m, s); a null QChar when there is none.
QChar timeSeparator(const QString& qtFormat);

// The format in the pattern language. Each occurrence of the separator (when
// not null) becomes the date separator placeholder "/"; other literal text is
// kept and quoted where it would be read as a placeholder.
QString datePattern(const QString& qtFormat, QChar separator);

// As datePattern, with the separator becoming ":". The time zone field has
// no counterpart and is left out with the blank, comma or brackets around it.
// Qt's AM/PM field becomes "ampm" (the locale's designators) unless the
// requested letter case needs "AM/PM" or "am/pm".
QString timePattern(const QString& qtFormat, QChar separator, const QString& amText, const QString& pmText);

} // namespace QtFormatTranslation
