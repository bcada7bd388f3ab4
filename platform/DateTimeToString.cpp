#include "platform/DateTimeToString.h"

#include "platform/FormatSettings.h"

QString DateTimeToString(const QString& pattern, const QDateTime& dateTime, const TFormatSettings&)
{
    return dateTime.toString(pattern).left(DateTimeToStringMaxLength);
}
