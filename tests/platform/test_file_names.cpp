/*
 * Checks that file names survive the way from raw bytes to QString and back through
 * FileNames::decode and FileNames::encode. Two properties are tested: arbitrary bytes, valid UTF-8
 * or not, come back unchanged, and valid UTF-8 decodes to the very text it spells. Each property
 * has a table of chosen cases and a loop of 20000 random ones. The loops use fixed seeds, so a
 * failure shows up again on the next run.
 */
#include "platform/FileNames.h"

#include <QRandomGenerator>
#include <QTest>

class TestFileNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void randomBytesRoundTrip();
    void validUtf8DecodesAsText_data();
    void validUtf8DecodesAsText();
    void randomTextRoundTrip();
};

void TestFileNames::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("ascii") << QByteArray("IMG_0001.JPG");
    // The literal is split because a hex escape takes in as many hex digits as follow: the "e"
    // would otherwise become part of \x9f.
    QTest::addRow("utf-8 umlaut") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                                "e.jpg");
    QTest::addRow("latin-1 umlaut") << QByteArray("M\xfcnchen.JPG");
    QTest::addRow("cp437 bytes") << QByteArray("\x81\x84\x94.MOV");
    // The first two of the three bytes of the euro sign (e2 82 ac).
    QTest::addRow("truncated sequence at end") << QByteArray("a\xe2\x82");
    // c0 af would be "/" written in two bytes; UTF-8 allows only the shortest form, so a strict
    // decoder rejects it.
    QTest::addRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b");
    // These three bytes would spell U+D800, half of a UTF-16 pair, which valid UTF-8 never holds.
    QTest::addRow("encoded surrogate") << QByteArray("\xed\xa0\x80x");
    QTest::addRow("emoji") << QByteArray("\xf0\x9f\x93\xb7.jpg");
    QTest::addRow("emoji next to a stray byte") << QByteArray("\xf0\x9f\x93\xb7\xdc.jpg");
    QTest::addRow("byte order mark first") << QByteArray("\xef\xbb\xbfIMG_0001.JPG");
    QTest::addRow("byte order marks inside") << QByteArray("DCIM\xef\xbb\xbf\xef\xbb\xbf"
                                                           "100");
    QTest::addRow("all high bytes") << [] {
        QByteArray b;
        for (int c = 0x80; c < 0x100; ++c)
            b.append(char(c));
        return b;
    }();
}

void TestFileNames::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(FileNames::encode(FileNames::decode(bytes)), bytes);
}

// Bytes as they come from cards: mostly ASCII, with pieces of UTF-8 that may
// be cut, byte order marks, and stray high bytes.
void TestFileNames::randomBytesRoundTrip()
{
    static const QByteArray pieces[] = {"\xef\xbb\xbf", "\xc3\xbc", "\xe2\x82\xac", "\xf0\x9f\x93\xb7",
                                        "\xed\xa0\x80", "\xc0\xaf", "\xef\xbb",     "\xf0\x9f"};
    // A fixed seed gives the same names on each run.
    QRandomGenerator random(20);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        const int parts = int(random.bounded(12));
        for (int i = 0; i < parts; ++i) {
            switch (random.bounded(3)) {
            case 0:
                // The upper bound is exclusive: bytes from 1 to 255, so no NUL, which no file name
                // can hold.
                bytes.append(char(random.bounded(1, 256)));
                break;
            case 1:
                bytes.append(pieces[random.bounded(int(std::size(pieces)))]);
                break;
            default:
                bytes.append(char('A' + random.bounded(26)));
            }
        }
        const QString name = FileNames::decode(bytes);
        if (FileNames::encode(name) != bytes)
            QFAIL(
                qPrintable(QStringLiteral("%1 does not come back").arg(QString::fromLatin1(bytes.toHex()))));
    }
}

void TestFileNames::validUtf8DecodesAsText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addRow("umlauts") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                           "e")
                             << QStringLiteral("Grüße");
    QTest::addRow("byte order mark first")
        << QByteArray("\xef\xbb\xbfIMG_0001.JPG") << QString(QChar(0xFEFF)) + QStringLiteral("IMG_0001.JPG");
    // A byte order mark that does not come first must stay as U+FEFF too.
    QTest::addRow("byte order mark after an umlaut")
        << QByteArray("\xc3\xbc\xef\xbb\xbf") << QStringLiteral("ü") + QChar(0xFEFF);
    QTest::addRow("emoji") << QByteArray("\xf0\x9f\x93\xb7") << QString::fromUcs4(U"\U0001F4F7", 1);
}

void TestFileNames::validUtf8DecodesAsText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(FileNames::decode(bytes), text);
    QCOMPARE(FileNames::encode(text), bytes);
}

// Text of any code points (byte order marks and emoji among them) decodes
// from its bytes to itself.
void TestFileNames::randomTextRoundTrip()
{
    // Code points a converter is likely to treat specially, drawn half of the time: marks in
    // either byte order, the replacement character as real text, one beyond 16 bits, and the
    // highest there is.
    static const char32_t often[] = {0xFEFF, 0xFFFE, 0xFFFD, 0xE9, 0x1F4F7, 0x20AC, 0x10FFFF};
    QRandomGenerator random(7);
    for (int round = 0; round < 20000; ++round) {
        std::u32string codePoints;
        const int length = int(random.bounded(10));
        for (int i = 0; i < length; ++i) {
            char32_t c = random.bounded(2) ? often[random.bounded(int(std::size(often)))]
                                           : char32_t(random.bounded(1, 0x110000));
            // Surrogates are not characters on their own, and two in a row could join into one in
            // UTF-16, so the text would not be the one drawn.
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 'x';
            codePoints.push_back(c);
        }
        const QString text = QString::fromUcs4(codePoints.data(), qsizetype(codePoints.size()));
        if (FileNames::decode(FileNames::encode(text)) != text)
            QFAIL(qPrintable(QStringLiteral("%1 does not come back").arg(text)));
    }
}

QTEST_GUILESS_MAIN(TestFileNames)
#include "test_file_names.moc"
