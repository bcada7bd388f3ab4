#include "settings/IniText.h"

#include <QStringEncoder>
#include <vector>

namespace IniText {

namespace {

bool isHexDigit(char32_t ch)
{
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

// Blanks around a value and before a line, as QSettings skips them.
bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

// White space around a key or a section name, as QSettings trims them.
bool isSpace(char ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// QSettings ends a line at a lone CR as at LF.
bool isLineBreak(char ch)
{
    return ch == '\n' || ch == '\r';
}

// One logical line: it runs on over line breaks inside quotes and after a
// backslash, as QSettings reads it.
struct Line
{
    enum Kind
    {
        Blank,
        Comment,
        Section,
        Entry,
        Other
    };
    Kind kind = Blank;
    qsizetype begin = 0;
    qsizetype contentEnd = 0; // before the line break
    qsizetype next = 0;       // where the following line begins
    bool general = false;     // an entry of the [General] section, or a header opening it
    bool openQuote = false;   // a quote left open: the line runs to the end of the file
    QByteArray key;
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
};

std::pair<qsizetype, qsizetype> trimmed(const QByteArray& data, qsizetype from, qsizetype to,
                                        bool (*blank)(char) = isBlank)
{
    while (from < to && blank(data.at(from)))
        ++from;
    while (to > from && blank(data.at(to - 1)))
        --to;
    return {from, to};
}

std::vector<Line> scan(const QByteArray& data)
{
    std::vector<Line> lines;
    const qsizetype size = data.size();
    bool inGeneral = true; // lines before any section header belong to [General]
    // QSettings skips a UTF-8 byte order mark.
    qsizetype pos = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (pos > 0) {
        Line mark;
        mark.next = mark.contentEnd = pos;
        lines.push_back(mark);
    }
    while (pos < size) {
        Line line;
        line.begin = pos;
        bool inQuotes = false;
        qsizetype equals = -1;
        qsizetype comment = -1;
        qsizetype i = pos;
        while (i < size) {
            const char ch = data.at(i);
            if (comment >= 0) {
                if (isLineBreak(ch))
                    break;
            } else if (ch == '\\') {
                // An escaped line break of two characters (CR LF or LF CR) is one.
                i += 2;
                if (i < size && isLineBreak(data.at(i - 1)) && isLineBreak(data.at(i)) &&
                    data.at(i - 1) != data.at(i))
                    ++i;
                continue;
            } else if (ch == '"') {
                inQuotes = !inQuotes;
            } else if (!inQuotes && ch == '=' && equals < 0) {
                equals = i;
            } else if (!inQuotes && ch == ';') {
                comment = i;
            } else if (!inQuotes && isLineBreak(ch)) {
                break;
            }
            ++i;
        }
        i = std::min(i, size);
        line.openQuote = inQuotes && comment < 0;
        line.contentEnd = i;
        line.next = i;
        if (line.next < size)
            line.next += data.at(i) == '\r' && i + 1 < size && data.at(i + 1) == '\n' ? 2 : 1;

        const auto [start, end] = trimmed(data, line.begin, line.contentEnd);
        if (start == end) {
            line.kind = Line::Blank;
        } else if (data.at(start) == '[') {
            line.kind = Line::Section;
            // A header ends at a comment: "[General;" opens [General].
            const qsizetype headerEnd = comment >= 0 ? comment : end;
            const qsizetype close = data.indexOf(']', start);
            const auto [nameBegin, nameEnd] =
                trimmed(data, start + 1, close >= 0 && close < headerEnd ? close : headerEnd, isSpace);
            inGeneral = data.mid(nameBegin, nameEnd - nameBegin).compare("general", Qt::CaseInsensitive) == 0;
            line.general = inGeneral;
        } else if (comment == start) {
            line.kind = Line::Comment;
        } else if (equals >= 0) {
            line.kind = Line::Entry;
            line.general = inGeneral;
            const auto [keyBegin, keyEnd] = trimmed(data, start, equals, isSpace);
            line.key = data.mid(keyBegin, keyEnd - keyBegin);
            const auto [valueBegin, valueEnd] = trimmed(data, equals + 1, comment >= 0 ? comment : end);
            line.valueBegin = valueBegin;
            line.valueEnd = valueEnd;
        } else {
            line.kind = Line::Other;
        }
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

bool isEntryOf(const Line& line, const QByteArray& key)
{
    return line.kind == Line::Entry && line.general && line.key == key;
}

} // namespace

QByteArray encodedValue(const QString& text)
{
    // How QSettings turns a string into the text of the value...
    QString marked = text;
    if (text.contains(QChar::Null))
        marked = QStringLiteral("@String(") + text + u')';
    else if (text.startsWith(u'@'))
        marked.prepend(u'@');

    // ...and how it escapes that text in an INI file.
    QByteArray result;
    result.reserve(marked.size() * 3 / 2);
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    bool needsQuotes = false;
    bool escapeNextIfHexDigit = false; // a hex digit after \0 or \x.. would extend that escape
    for (const QChar qch : std::as_const(marked)) {
        const char16_t ch = qch.unicode();
        if (ch == u';' || ch == u',' || ch == u'=')
            needsQuotes = true;
        if (escapeNextIfHexDigit && isHexDigit(ch)) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfHexDigit = false;
        switch (ch) {
        case u'\0':
            result += "\\0";
            escapeNextIfHexDigit = true;
            break;
        case u'\a':
            result += "\\a";
            break;
        case u'\b':
            result += "\\b";
            break;
        case u'\f':
            result += "\\f";
            break;
        case u'\n':
            result += "\\n";
            break;
        case u'\r':
            result += "\\r";
            break;
        case u'\t':
            result += "\\t";
            break;
        case u'\v':
            result += "\\v";
            break;
        case u'"':
        case u'\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            if (ch <= 0x1F) {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfHexDigit = true;
            } else {
                result += toUtf8(QStringView(&qch, 1));
            }
        }
    }
    if (needsQuotes || (!result.isEmpty() && (result.front() == ' ' || result.back() == ' '))) {
        result.prepend('"');
        result.append('"');
    }
    return result;
}

QByteArray encodedKey(const QString& key)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray result;
    for (const QChar qch : key) {
        char16_t ch = qch.unicode();
        if (ch == u'/') {
            result += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                   ch == u'_' || ch == u'-' || ch == u'.') {
            result += char(ch);
        } else if (ch <= 0xFF) {
            result += '%';
            result += Hex[ch / 16];
            result += Hex[ch % 16];
        } else {
            result += "%U";
            char digits[4];
            for (int i = 3; i >= 0; --i, ch >>= 4)
                digits[i] = Hex[ch % 16];
            result.append(digits, 4);
        }
    }
    return result;
}

std::optional<QByteArray> rawValue(const QByteArray& data, const QByteArray& key)
{
    std::optional<QByteArray> value;
    for (const Line& line : scan(data)) {
        if (isEntryOf(line, key))
            value = data.mid(line.valueBegin, line.valueEnd - line.valueBegin);
    }
    return value;
}

QByteArray withValue(const QByteArray& data, const QByteArray& key, const QByteArray& value)
{
    const QByteArray entry = key + '=' + value;
    const std::vector<Line> lines = scan(data);

    const Line* last = nullptr;
    qsizetype insertAt = -1; // after the last entry or header of [General]
    for (const Line& line : lines) {
        if (isEntryOf(line, key))
            last = &line;
        // Nothing is added after a quote left open: it would become part of that text.
        if (line.general && (line.kind == Line::Entry || line.kind == Line::Section))
            insertAt = line.openQuote ? line.begin : line.next;
    }

    QByteArray result;
    result.reserve(data.size() + entry.size() + 12);
    if (last) {
        for (const Line& line : lines) {
            if (&line == last)
                result += entry + data.mid(line.contentEnd, line.next - line.contentEnd);
            else if (!isEntryOf(line, key))
                result += data.mid(line.begin, line.next - line.begin);
        }
        return result;
    }
    if (insertAt < 0) {
        // Before everything, but after a byte order mark.
        const qsizetype bom = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        result = data.left(bom) + "[General]\n" + entry + '\n';
        if (data.size() > bom)
            result += '\n' + data.mid(bom);
        return result;
    }
    result = data.left(insertAt);
    if (!result.isEmpty() && !isLineBreak(result.back()))
        result += '\n';
    result += entry + '\n';
    result += data.mid(insertAt);
    return result;
}

} // namespace IniText
