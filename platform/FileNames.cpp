/*
 * Turns file name bytes into a QString and back. Decoding takes each valid UTF-8 sequence as one
 * code point and each other byte as a lone surrogate; encoding finds those surrogates again and
 * converts the text between them as UTF-8. The round trip depends on the validator refusing
 * encoded surrogates. The check for Windows works on the raw bytes.
 */
#include "platform/FileNames.h"

#include <cstring>

namespace FileNames {

namespace {

// Length of the valid UTF-8 sequence starting at p, or 0 when it is invalid;
// its code point goes to codePoint.
int validSequence(const unsigned char* p, qsizetype remaining, char32_t& codePoint)
{
    const unsigned char c = p[0];
    int length = 0;
    char32_t min = 0;
    char32_t cp = 0;
    if (c < 0x80) {
        codePoint = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop, so that a sequence cut off by the end of the name is not read past
    // it.
    if (remaining < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 would give 0, below 0x80. ED B2 80 would give
    // U+DC80, which encode() would turn into the single byte 80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    codePoint = cp;
    return length;
}

} // namespace

void appendDecoded(QString& out, const char* bytes, qsizetype length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    // Fast path: plain ASCII, the common case on camera cards.
    qsizetype i = 0;
    while (i < length && p[i] < 0x80)
        ++i;
    out.append(QLatin1StringView(bytes, i));
    while (i < length) {
        // Each sequence becomes its own code point: Qt's decoder would drop a
        // U+FEFF it takes for a byte order mark, and name another file.
        char32_t codePoint = 0;
        const int n = validSequence(p + i, length - i, codePoint);
        if (n == 0) {
            // Only bytes from 0x80 up get here: 0xE9 becomes U+DCE9. Just one byte is skipped, as
            // the next may start a valid sequence.
            out.append(QChar(char16_t(0xDC00 + p[i])));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(codePoint)) {
            out.append(QChar(QChar::highSurrogate(codePoint)));
            out.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            out.append(QChar(char16_t(codePoint)));
        }
        i += n;
    }
}

QString decode(const char* bytes, qsizetype length)
{
    QString out;
    out.reserve(length);
    appendDecoded(out, bytes, length);
    return out;
}

QString decode(const QByteArray& bytes)
{
    return decode(bytes.constData(), bytes.size());
}

QByteArray encode(const QString& name)
{
    QByteArray out;
    out.reserve(name.size());
    const qsizetype n = name.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = name.at(i).unicode();
        const bool lowSurrogate = u >= 0xDC80 && u <= 0xDCFF;
        // After a high surrogate it is half of a real character, such as U+1F480 (D83D DC80), and
        // stays in the run for toUtf8().
        const bool paired = lowSurrogate && i > 0 && name.at(i - 1).isHighSurrogate();
        if (lowSurrogate && !paired) {
            out.append(QStringView(name).mid(runStart, i - runStart).toUtf8());
            out.append(char(u - 0xDC00));
            runStart = i + 1;
        }
    }
    out.append(QStringView(name).mid(runStart).toUtf8());
    return out;
}

bool hasCharacterWindowsRefuses(const QByteArray& name)
{
    for (const char c : name) {
        // NUL has to be caught by the first test: strchr would find it at the end of the list.
        if ((unsigned char)c < 0x20 || std::strchr("\"*:<>?\\|", c))
            return true;
    }
    return name.endsWith('.') || name.endsWith(' ');
}

} // namespace FileNames
