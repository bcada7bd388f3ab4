#include "platform/DateTimeToString.h"

#include "platform/FormatSettings.h"

#include <cstdlib>
#include <iterator>

namespace {

// The parts of the moment that the placeholders show. An invalid date or time
// shows as zeros (and empty names) rather than failing.
struct Moment
{
    int year = 0;
    int month = 0; // 1..12, 0 when invalid
    int day = 0;
    int dayOfWeek = -1; // 0 is Sunday, -1 when invalid
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;

    explicit Moment(const QDateTime& dateTime)
    {
        const QDate date = dateTime.date();
        if (date.isValid()) {
            year = date.year();
            month = date.month();
            day = date.day();
            dayOfWeek = date.dayOfWeek() % 7;
        }
        const QTime time = dateTime.time();
        if (time.isValid()) {
            hour = time.hour();
            minute = time.minute();
            second = time.second();
            msec = time.msec();
        }
    }
};

template <std::size_t N> const QString& nameAt(const std::array<QString, N>& names, int index)
{
    static const QString none;
    return index >= 0 && static_cast<std::size_t>(index) < N ? names[static_cast<std::size_t>(index)] : none;
}

char16_t asciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool isAsciiLetter(char16_t c)
{
    const char16_t u = asciiUpper(c);
    return u >= u'A' && u <= u'Z';
}

// Case-insensitive match of an ASCII form at a position of the pattern.
bool matchesAt(QStringView pattern, qsizetype pos, QLatin1StringView form)
{
    if (pattern.size() - pos < form.size())
        return false;
    for (qsizetype k = 0; k < form.size(); ++k) {
        if (asciiUpper(pattern[pos + k].unicode()) != asciiUpper(static_cast<char16_t>(form[k].unicode())))
            return false;
    }
    return true;
}

bool startsAmPmForm(QStringView pattern, qsizetype pos)
{
    return matchesAt(pattern, pos, QLatin1StringView("am/pm")) ||
           matchesAt(pattern, pos, QLatin1StringView("a/p")) ||
           matchesAt(pattern, pos, QLatin1StringView("ampm"));
}

// An hour run uses the twelve-hour clock when, scanning on from its end, the
// first a/A outside quotes comes before any h/H and starts one of the am/pm
// forms. Every quote character, of either kind, toggles "inside quotes". Only
// the a/A must stand outside quotes: an h/H ends the scan wherever it stands,
// so quoted text such as 'Uhr' keeps the hour on the 24-hour clock.
bool twelveHourAhead(QStringView pattern, qsizetype from)
{
    bool inQuotes = false;
    for (qsizetype j = from; j < pattern.size(); ++j) {
        const char16_t c = pattern[j].unicode();
        if (c == u'h' || c == u'H')
            return false;
        if (c == u'\'' || c == u'"')
            inQuotes = !inQuotes;
        else if (!inQuotes && (c == u'a' || c == u'A'))
            return startsAmPmForm(pattern, j);
    }
    return false;
}

class Formatter
{
public:
    Formatter(const QDateTime& dateTime, const TFormatSettings& settings)
        : m_moment(dateTime), m_settings(settings)
    {
        m_result.reserve(64);
    }

    // One pattern, left to right, with its own remembered letter and
    // twelve-hour state. depth 0 is the user's pattern, depth 1 a regional
    // format expanded from it.
    void format(QStringView pattern, int depth)
    {
        QChar remembered; // null: nothing remembered yet
        bool amPmSeen = false;
        qsizetype i = 0;
        const qsizetype n = pattern.size();
        while (i < n && !m_full) {
            const char16_t c = pattern[i].unicode();
            if (c == u'\'' || c == u'"') {
                const qsizetype close = pattern.indexOf(QChar(c), i + 1);
                const qsizetype end = close < 0 ? n : close;
                append(pattern.sliced(i + 1, end - i - 1));
                i = close < 0 ? n : close + 1;
                continue;
            }
            if (c == u'/') {
                appendSeparator(m_settings.DateSeparator);
                ++i;
                continue;
            }
            if (c == u':') {
                appendSeparator(m_settings.TimeSeparator);
                ++i;
                continue;
            }
            if (!isAsciiLetter(c)) {
                // A whole surrogate pair is one character; a lone half is dropped by append().
                const qsizetype len =
                    QChar::isHighSurrogate(c) && i + 1 < n && pattern[i + 1].isLowSurrogate() ? 2 : 1;
                append(pattern.sliced(i, len));
                i += len;
                continue;
            }

            const char16_t upper = asciiUpper(c);
            const bool afterHour = remembered == QChar(u'H');
            remembered = QChar(upper);
            if (upper == u'A') {
                i += formatAForm(pattern, i, amPmSeen);
                continue;
            }

            qsizetype run = 1;
            while (i + run < n && pattern[i + run].unicode() == c)
                ++run;

            switch (upper) {
            case u'Y':
                if (run <= 2)
                    appendNumber(std::abs(m_moment.year) % 100, 2);
                else
                    appendNumber(m_moment.year, 4);
                break;
            case u'M':
                if (afterHour) {
                    appendNumber(m_moment.minute, run == 1 ? 1 : 2);
                    remembered = QChar(u'N');
                } else if (run <= 2) {
                    appendNumber(m_moment.month, static_cast<int>(run));
                } else {
                    append(nameAt(run == 3 ? m_settings.ShortMonthNames : m_settings.LongMonthNames,
                                  m_moment.month - 1));
                }
                break;
            case u'D':
                if (run <= 2)
                    appendNumber(m_moment.day, static_cast<int>(run));
                else if (run == 3)
                    append(nameAt(m_settings.ShortDayNames, m_moment.dayOfWeek));
                else if (run == 4)
                    append(nameAt(m_settings.LongDayNames, m_moment.dayOfWeek));
                else
                    expand(run == 5 ? m_settings.ShortDateFormat : m_settings.LongDateFormat, depth);
                break;
            case u'H': {
                int hour = m_moment.hour;
                if (amPmSeen || twelveHourAhead(pattern, i + run)) {
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                appendNumber(hour, run == 1 ? 1 : 2);
                break;
            }
            case u'N':
                appendNumber(m_moment.minute, run == 1 ? 1 : 2);
                break;
            case u'S':
                appendNumber(m_moment.second, run == 1 ? 1 : 2);
                break;
            case u'Z':
                appendNumber(m_moment.msec, static_cast<int>(std::min<qsizetype>(run, 3)));
                break;
            case u'T':
                expand(run == 1 ? m_settings.ShortTimeFormat : m_settings.LongTimeFormat, depth);
                break;
            case u'C':
                expandDateAndTime(depth);
                break;
            case u'E': {
                const int eraYear = std::abs(m_moment.year);
                if (run <= 2)
                    appendNumber(eraYear % 100, static_cast<int>(run));
                else
                    appendNumber(eraYear, 4);
                break;
            }
            case u'G':
                append(m_settings.EraNames[m_moment.year < 0 ? 0 : 1]);
                break;
            default:
                // Any other ASCII letter is copied, one per step, and is remembered (set above).
                run = 1;
                append(pattern.sliced(i, 1));
                break;
            }
            i += run;
        }
    }

    QString takeResult() { return std::move(m_result); }

private:
    // The forms beginning with a/A, tried in the order am/pm, a/p, ampm, aaaa,
    // aaa; otherwise the letter itself. Returns the characters taken.
    qsizetype formatAForm(QStringView pattern, qsizetype i, bool& amPmSeen)
    {
        const bool morning = m_moment.hour < 12;
        if (matchesAt(pattern, i, QLatin1StringView("am/pm"))) {
            append(morning ? pattern.sliced(i, 2) : pattern.sliced(i + 3, 2));
            amPmSeen = true;
            return 5;
        }
        if (matchesAt(pattern, i, QLatin1StringView("a/p"))) {
            append(morning ? pattern.sliced(i, 1) : pattern.sliced(i + 2, 1));
            amPmSeen = true;
            return 3;
        }
        if (matchesAt(pattern, i, QLatin1StringView("ampm"))) {
            append(morning ? m_settings.TimeAMString : m_settings.TimePMString);
            amPmSeen = true;
            return 4;
        }
        if (matchesAt(pattern, i, QLatin1StringView("aaaa"))) {
            append(nameAt(m_settings.LongDayNames, m_moment.dayOfWeek));
            return 4;
        }
        if (matchesAt(pattern, i, QLatin1StringView("aaa"))) {
            append(nameAt(m_settings.ShortDayNames, m_moment.dayOfWeek));
            return 3;
        }
        append(pattern.sliced(i, 1));
        return 1;
    }

    // Regional formats are expanded one level deep. Inside a regional format
    // the expanding forms (c, ddddd, dddddd, t, tt) yield nothing at all, so a
    // format that names itself cannot recurse and adds no stray blanks.
    void expand(const QString& regionalFormat, int depth)
    {
        if (depth == 0)
            format(regionalFormat, depth + 1);
    }

    void expandDateAndTime(int depth)
    {
        if (depth != 0)
            return;
        expand(m_settings.ShortDateFormat, depth);
        if (m_moment.hour != 0 || m_moment.minute != 0 || m_moment.second != 0) {
            append(u" ");
            expand(m_settings.LongTimeFormat, depth);
        }
    }

    void appendSeparator(QChar separator)
    {
        if (!separator.isNull())
            append(QStringView(&separator, 1));
    }

    // Decimal with at least the given digits, never cut; a minus sign in front
    // of the padded digits for years before the common era.
    void appendNumber(qint64 value, int digits)
    {
        char16_t buffer[24];
        char16_t* const end = buffer + std::size(buffer);
        char16_t* first = end;
        quint64 rest = value < 0 ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
        do {
            *--first = static_cast<char16_t>(u'0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        while (end - first < digits && first > buffer + 1)
            *--first = u'0';
        if (value < 0)
            *--first = u'-';
        append(QStringView(first, end));
    }

    // Copies text up to the length limit. A surrogate pair is kept whole or
    // not at all; a lone surrogate is no character and is left out. Once
    // something does not fit, nothing more is taken, so the result is always
    // the beginning of the full folder name.
    void append(QStringView text)
    {
        const qsizetype n = text.size();
        for (qsizetype k = 0; k < n && !m_full; ++k) {
            const QChar c = text[k];
            if (c.isHighSurrogate() && k + 1 < n && text[k + 1].isLowSurrogate()) {
                if (m_result.size() + 2 > DateTimeToStringMaxLength) {
                    m_full = true;
                } else {
                    m_result.append(text.sliced(k, 2));
                    ++k;
                }
            } else if (c.isSurrogate()) {
                continue;
            } else if (m_result.size() + 1 > DateTimeToStringMaxLength) {
                m_full = true;
            } else {
                m_result.append(c);
            }
        }
        if (m_result.size() >= DateTimeToStringMaxLength)
            m_full = true;
    }

    const Moment m_moment;
    const TFormatSettings& m_settings;
    QString m_result;
    bool m_full = false;
};

} // namespace

QString DateTimeToString(const QString& pattern, const QDateTime& dateTime, const TFormatSettings& settings)
{
    Formatter formatter(dateTime, settings);
    formatter.format(pattern, 0);
    return formatter.takeResult();
}
