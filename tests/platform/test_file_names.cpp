#include "platform/FileNames.h"

#include <QTest>

class TestFileNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void validUtf8DecodesAsText();
};

void TestFileNames::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("ascii") << QByteArray("IMG_0001.JPG");
    QTest::addRow("utf-8 umlaut") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                                "e.jpg");
    QTest::addRow("latin-1 umlaut") << QByteArray("M\xfcnchen.JPG");
    QTest::addRow("cp437 bytes") << QByteArray("\x81\x84\x94.MOV");
    QTest::addRow("truncated sequence at end") << QByteArray("a\xe2\x82");
    QTest::addRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b");
    QTest::addRow("encoded surrogate") << QByteArray("\xed\xa0\x80x");
    QTest::addRow("emoji") << QByteArray("\xf0\x9f\x93\xb7.jpg");
    QTest::addRow("emoji next to a stray byte") << QByteArray("\xf0\x9f\x93\xb7\xdc.jpg");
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

void TestFileNames::validUtf8DecodesAsText()
{
    QCOMPARE(FileNames::decode(QByteArray("Gr\xc3\xbc\xc3\x9f"
                                          "e")),
             QStringLiteral("Grüße"));
    QCOMPARE(FileNames::encode(QStringLiteral("Grüße")), QByteArray("Gr\xc3\xbc\xc3\x9f"
                                                                    "e"));
}

QTEST_GUILESS_MAIN(TestFileNames)
#include "test_file_names.moc"
