#include "platform/QtFormatTranslation.h"

#include <QList>

namespace QtFormatTranslation {

namespace {

// One piece of a Qt format: a field such as "dd", "MMMM", "HH", "AP", "t", or
// literal text with Qt's quoting already undone.
struct Token
{
    bool field = false;
    QString text;
};

void addLiteral(QList<Token>& tokens, const QString& text)
{
    if (text.isEmpty())
        return;
    if (!tokens.isEmpty() && !tokens.back().field)
        tokens.back().text += text;
    else
        tokens.append(Token{false, text});
}

qsizetype runLength(const QString& format, qsizetype i)
{
    qsizetype run = 1;
    while (i + run < format.size() && format[i + run] == format[i])
        ++run;
    return run;
}

// Splits a format the way QLocale/QDateTime::toString read it (Qt 6): runs
// longer than a field's longest form are taken in pieces, a single y is
// literal, quotes enclose literal text with '' standing for one quote.
QList<Token> tokenize(const QString& format)
{
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = format.size();
    while (i < n) {
        const char16_t c = format[i].unicode();
        if (c == u'\'') {
            if (i + 1 < n && format[i + 1] == u'\'') {
                addLiteral(tokens, QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString text;
            ++i;
            while (i < n) {
                if (format[i] == u'\'') {
                    if (i + 1 < n && format[i + 1] == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += format[i++];
            }
            addLiteral(tokens, text);
            continue;
        }
        const qsizetype run = runLength(format, i);
        qsizetype take = 0;
        switch (c) {
        case u'd':
        case u'M':
            take = std::min<qsizetype>(run, 4);
            break;
        case u'y':
            take = run >= 4 ? 4 : run >= 2 ? 2 : 0;
            break;
        case u'h':
        case u'H':
        case u'm':
        case u's':
            take = std::min<qsizetype>(run, 2);
            break;
        case u'z':
            take = run >= 3 ? 3 : 1;
            break;
        case u't':
            take = 1;
            break;
        case u'a':
        case u'A': {
            const bool pair = i + 1 < n && (format[i + 1] == u'p' || format[i + 1] == u'P');
            // Qt shows lower case only for "a" and "ap"; every other spelling is upper case.
            const bool lower = c == u'a' && (!pair || format[i + 1] == u'p');
            tokens.append(Token{true, lower ? QStringLiteral("ap") : QStringLiteral("AP")});
            i += pair ? 2 : 1;
            continue;
        }
        default:
            break;
        }
        if (take == 0) {
            addLiteral(tokens, QString(format[i]));
            ++i;
        } else {
            tokens.append(Token{true, format.sliced(i, take)});
            i += take;
        }
    }
    return tokens;
}

bool isFieldOf(const Token& token, QStringView letters)
{
    return token.field && letters.contains(token.text.front());
}

bool isSeparatorCandidate(QChar c)
{
    return c.isPunct() || c.isSymbol();
}

QChar separatorBetween(const QString& qtFormat, QStringView fieldLetters)
{
    const QList<Token> tokens = tokenize(qtFormat);
    bool afterField = false;
    QChar candidate;
    for (const Token& token : tokens) {
        if (isFieldOf(token, fieldLetters)) {
            if (!candidate.isNull())
                return candidate;
            afterField = true;
        } else if (token.field) {
            afterField = false;
            candidate = QChar();
        } else if (afterField && candidate.isNull()) {
            for (const QChar c : token.text) {
                if (isSeparatorCandidate(c)) {
                    candidate = c;
                    break;
                }
            }
            if (candidate.isNull())
                afterField = false;
        }
    }
    return QChar();
}

bool isZoneFiller(QChar c)
{
    return c.isSpace() || c == u',' || c == u'\u060C';
}

QChar closingBracket(QChar open)
{
    switch (open.unicode()) {
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'{':
        return u'}';
    default:
        return QChar();
    }
}

// The time zone has no placeholder in the pattern language (a plain t would
// even expand the short time format). It goes, and with it the brackets
// around it and the blank or comma that joined it to the rest.
void dropTimeZone(QList<Token>& tokens)
{
    for (qsizetype k = 0; k < tokens.size();) {
        if (!(tokens[k].field && tokens[k].text == u"t")) {
            ++k;
            continue;
        }
        Token* prev = k > 0 && !tokens[k - 1].field ? &tokens[k - 1] : nullptr;
        Token* next = k + 1 < tokens.size() && !tokens[k + 1].field ? &tokens[k + 1] : nullptr;
        if (prev && next) {
            const QChar close = closingBracket(prev->text.back());
            if (!close.isNull() && next->text.front() == close) {
                prev->text.chop(1);
                next->text.remove(0, 1);
            }
        }
        if (k > 0) {
            if (prev) {
                while (!prev->text.isEmpty() && isZoneFiller(prev->text.back()))
                    prev->text.chop(1);
            }
        } else if (next) {
            qsizetype lead = 0;
            while (lead < next->text.size() && isZoneFiller(next->text[lead]))
                ++lead;
            next->text.remove(0, lead);
        }
        tokens.removeAt(k);
        // Literals left empty go; the two sides of the zone join into one.
        QList<Token> tidy;
        for (const Token& token : tokens) {
            if (token.field)
                tidy.append(token);
            else
                addLiteral(tidy, token.text);
        }
        tokens = std::move(tidy);
        k = 0;
    }
}

QString amPmForm(bool lower, const QString& amText, const QString& pmText)
{
    const auto cased = [lower](const QString& s) { return lower ? s.toLower() : s.toUpper(); };
    if (cased(amText) == amText && cased(pmText) == pmText)
        return QStringLiteral("ampm");
    if (cased(amText) == (lower ? u"am" : u"AM") && cased(pmText) == (lower ? u"pm" : u"PM"))
        return lower ? QStringLiteral("am/pm") : QStringLiteral("AM/PM");
    return QStringLiteral("ampm");
}

QString fieldPattern(const QString& field, const QString& amText, const QString& pmText)
{
    const qsizetype len = field.size();
    switch (field.front().unicode()) {
    case u'd':
        return QString(len, u'd');
    case u'M':
        return QString(len, u'm');
    case u'y':
        return QString(len, u'y');
    case u'h':
    case u'H':
        return QString(len, u'h');
    case u'm':
        return QString(len, u'n');
    case u's':
        return QString(len, u's');
    case u'z':
        // Qt's z is a fraction of the second, written after a decimal point;
        // three digits keep its value.
        return QStringLiteral("zzz");
    default:
        return amPmForm(field == u"ap", amText, pmText);
    }
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

class PatternWriter
{
public:
    // A field right after one of the same letter would join its run, so an
    // empty quoted text keeps them apart.
    void field(const QString& text)
    {
        closeQuote();
        if (!m_out.isEmpty() && m_out.back() == text.front())
            m_out += u"''";
        m_out += text;
    }

    void literal(const QString& text, QChar separator, QChar placeholder)
    {
        for (const QChar c : text) {
            if (!separator.isNull() && c == separator) {
                closeQuote();
                m_out += placeholder;
            } else if (c == u'\'') {
                quoted(c, u'"');
            } else if (isAsciiLetter(c) || c == u'"' || c == u'/' || c == u':') {
                quoted(c, u'\'');
            } else {
                closeQuote();
                m_out += c;
            }
        }
    }

    QString finish()
    {
        closeQuote();
        return m_out;
    }

private:
    void quoted(QChar c, QChar quote)
    {
        if (m_quote != quote) {
            closeQuote();
            m_out += quote;
            m_quote = quote;
        }
        m_out += c;
    }

    void closeQuote()
    {
        if (!m_quote.isNull()) {
            m_out += m_quote;
            m_quote = QChar();
        }
    }

    QString m_out;
    QChar m_quote;
};

// Note: the pattern language reads m after h as the minute, so a Qt format
// with a month directly after an hour (no such regional format exists) would
// show the minute there.
QString translate(const QString& qtFormat, QChar separator, QChar placeholder, const QString& amText,
                  const QString& pmText)
{
    QList<Token> tokens = tokenize(qtFormat);
    dropTimeZone(tokens);
    PatternWriter writer;
    for (const Token& token : tokens) {
        if (token.field)
            writer.field(fieldPattern(token.text, amText, pmText));
        else
            writer.literal(token.text, separator, placeholder);
    }
    return writer.finish();
}

} // namespace

QChar dateSeparator(const QString& qtFormat)
{
    return separatorBetween(qtFormat, u"dMy");
}

QChar timeSeparator(const QString& qtFormat)
{
    return separatorBetween(qtFormat, u"hHms");
}

QString datePattern(const QString& qtFormat, QChar separator)
{
    return translate(qtFormat, separator, u'/', QString(), QString());
}

QString timePattern(const QString& qtFormat, QChar separator, const QString& amText, const QString& pmText)
{
    return translate(qtFormat, separator, u':', amText, pmText);
}

} // namespace QtFormatTranslation
