#include "settings/ERegistryException.h"
#include "settings/IniText.h"
#include "settings/URegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstRunReadsEmptyAndCreatesNothing();
    void writeCreatesTheFile();
    void roundTrip_data();
    void roundTrip();
    void encodingMatchesQSettings_data();
    void encodingMatchesQSettings();
    void titleIsTrimmed();
    void handEditedValues_data();
    void handEditedValues();
    void nonTextValueRaises_data();
    void nonTextValueRaises();
    void onlyTheProgramsFileCounts();
    void writeTouchesOnlyItsLine_data();
    void writeTouchesOnlyItsLine();
    void writeAfterUnreadableLinesSucceeds();
    void refusedWriteRaises_data();
    void refusedWriteRaises();

private:
    QString configFile() const { return m_dir->path() + QStringLiteral("/Tamsel/Ordavo.conf"); }
    void writeRawFile(const QByteArray& content) const;
    QByteArray rawFile() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_configHome;
};

void TestSettingsStore::init()
{
#ifdef Q_OS_WIN
    QSKIP("The settings file lies in the XDG folder here; Windows keeps it in the local application data");
#endif
    QCoreApplication::setApplicationName(QStringLiteral("Ordavo"));
    m_dir = std::make_unique<QTemporaryDir>();
    m_configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
}

void TestSettingsStore::cleanup()
{
    qputenv("XDG_CONFIG_HOME", m_configHome);
}

void TestSettingsStore::writeRawFile(const QByteArray& content) const
{
    QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/Tamsel")));
    QFile file(configFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray TestSettingsStore::rawFile() const
{
    QFile file(configFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

void TestSettingsStore::firstRunReadsEmptyAndCreatesNothing()
{
    {
        TMyRegistry store;
        QCOMPARE(store.fileName(), configFile());
        for (const char* name :
             {"Quelle", "Ziel", "OriginaldateienLoeschen", "QuellaufwerkAutomatischBestimmen",
              "ZuKopierendeDateiendungen", "ZielordnerFormat"})
            QCOMPARE(store.ReadValue(QString::fromLatin1(name)), QString());
    }
    QVERIFY(!QFile::exists(configFile()));
    QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/Tamsel")));
}

void TestSettingsStore::writeCreatesTheFile()
{
    {
        TMyRegistry store;
        store.WriteValue(QStringLiteral("Quelle"), QString());
        QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), QString());
        QCOMPARE(store.ReadValue(QStringLiteral("Ziel")), QString());
        store.WriteValue(QStringLiteral("Ziel"), QStringLiteral("/archiv"));
        QCOMPARE(store.ReadValue(QStringLiteral("Ziel")), QStringLiteral("/archiv"));
    }
    QCOMPARE(rawFile(), QByteArray("[General]\nQuelle=\nZiel=/archiv\n"));
    QCOMPARE(QFile::permissions(configFile()) & (QFileDevice::ReadOther | QFileDevice::WriteOther |
                                                 QFileDevice::WriteGroup | QFileDevice::WriteOwner),
             QFileDevice::ReadOther | QFileDevice::WriteOwner);
}

void TestSettingsStore::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack");
    const auto same = [](const char* name, const QString& text) {
        QTest::addRow("%s", name) << text << text;
    };
    same("empty", QString());
    same("extension list with comma", QStringLiteral("JPG, BMP, MOV, AVI"));
    same("trailing comma", QStringLiteral("JPG,"));
    same("double quotes", QStringLiteral("\"Ski\" yyyy"));
    same("single quotes", QStringLiteral("'Ski' yyyy-mm-dd"));
    same("backslashes", QStringLiteral("C:\\Bilder\\2011\\"));
    same("semicolon and hash", QStringLiteral("a;b #c ;d"));
    same("equals sign", QStringLiteral("k=v=w"));
    same("non-Latin letters", QStringLiteral("Ärger/ß/日本語/Ελληνικά"));
    same("outside the BMP", QStringLiteral("Foto 📷 𝄞"));
    same("leading and trailing blanks", QStringLiteral("  /media/karte  "));
    same("only blanks", QStringLiteral("   "));
    same("at sign first", QStringLiteral("@Variant(x)"));
    same("byte array look-alike", QStringLiteral("@ByteArray(abc)"));
    same("looks like a group", QStringLiteral("[General]"));
    same("looks like a number", QStringLiteral("0042"));
    same("tab, line breaks, control characters", QStringLiteral("a\tb\r\nc\x01"
                                                                "1\x7f"));
    same("percent", QStringLiteral("100%"));
    same("very long", QString(100000, u'y'));
    QTest::addRow("NUL cuts the text")
        << QStringLiteral("/media") + QChar(u'\0') + QStringLiteral("karte") << QStringLiteral("/media");
}

void TestSettingsStore::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    {
        TMyRegistry store;
        store.WriteValue(QStringLiteral("ZuKopierendeDateiendungen"), text);
    }
    TMyRegistry store;
    QCOMPARE(store.ReadValue(QStringLiteral("ZuKopierendeDateiendungen")), readBack);
    // QSettings reads the same file as the whole text, so older and newer
    // versions of the program share it.
    const QSettings qt(configFile(), QSettings::IniFormat);
    QCOMPARE(qt.value(QStringLiteral("ZuKopierendeDateiendungen")), QVariant(text));
}

void TestSettingsStore::encodingMatchesQSettings_data()
{
    roundTrip_data();
}

void TestSettingsStore::encodingMatchesQSettings()
{
    // What QSettings writes for a text, byte for byte: files written by either
    // stay the same file.
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/qt.conf");
    {
        QSettings qt(path, QSettings::IniFormat);
        qt.setValue(QStringLiteral("Ziel"), text);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "[General]\n" + IniText::encodedKey(QStringLiteral("Ziel")) + '=' +
                                 IniText::encodedValue(text) + '\n');
}

void TestSettingsStore::titleIsTrimmed()
{
    QCoreApplication::setApplicationName(QStringLiteral("  Ordavo \t"));
    {
        TMyRegistry store;
        store.WriteValue(QStringLiteral("Ziel"), QStringLiteral("/archiv"));
    }
    QVERIFY(QFile::exists(configFile()));
    QCoreApplication::setApplicationName(QStringLiteral("Ordavo"));
    TMyRegistry store;
    QCOMPARE(store.ReadValue(QStringLiteral("Ziel")), QStringLiteral("/archiv"));
}

void TestSettingsStore::handEditedValues_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("ziel");
    QTest::addRow("unquoted list") << QByteArray("[General]\nZiel=JPG, CR2\n") << QStringLiteral("JPG, CR2");
    QTest::addRow("unquoted list without blanks")
        << QByteArray("[General]\nZiel=JPG,CR2,\n") << QStringLiteral("JPG,CR2,");
    QTest::addRow("list with a quoted part")
        << QByteArray("[General]\nZiel = \"a, b\", c  \n") << QStringLiteral("\"a, b\", c");
    QTest::addRow("list with a comment after it")
        << QByteArray("[General]\nZiel=JPG, CR2 ;alt\n") << QStringLiteral("JPG, CR2");
    QTest::addRow("list, non-Latin") << QByteArray("[General]\nZiel=Ä, Ö\n") << QStringLiteral("Ä, Ö");
    QTest::addRow("hash comment lines")
        << QByteArray("# von Hand\n[General]\n# noch einer\nZiel=/archiv\n") << QStringLiteral("/archiv");
    QTest::addRow("semicolon comment")
        << QByteArray("; Notiz\n[General]\nZiel=/archiv ; alt\n") << QStringLiteral("/archiv");
    QTest::addRow("CRLF line ends") << QByteArray("[General]\r\nQuelle=/q\r\nZiel=/archiv\r\n")
                                    << QStringLiteral("/archiv");
    QTest::addRow("before any section")
        << QByteArray("Ziel=/archiv\n[Anderes]\nZiel=/nein\n") << QStringLiteral("/archiv");
    QTest::addRow("section in lower case")
        << QByteArray("[general]\nZiel=/archiv\n") << QStringLiteral("/archiv");
    QTest::addRow("only in another section") << QByteArray("[Anderes]\nZiel=/nein\n") << QString();
    QTest::addRow("twice, the last counts")
        << QByteArray("[General]\nZiel=/alt\nZiel=/neu\n") << QStringLiteral("/neu");
    QTest::addRow("NUL written by QSettings")
        << QByteArray("[General]\nZiel=@String(/a\\0\\x62)\n") << QStringLiteral("/a");
    QTest::addRow("NUL in quotes") << QByteArray("[General]\nZiel=\"/a\\0b\"\n") << QStringLiteral("/a");
    QTest::addRow("escaped at sign") << QByteArray("[General]\nZiel=@@x\n") << QStringLiteral("@x");
    QTest::addRow("unknown at mark is text")
        << QByteArray("[General]\nZiel=@foo\n") << QStringLiteral("@foo");
    QTest::addRow("empty") << QByteArray("[General]\nZiel=\n") << QString();
    QTest::addRow("binary value before it")
        << QByteArray("[General]\nQuelle=@ByteArray(abc)\nZiel=/archiv\n") << QStringLiteral("/archiv");
}

void TestSettingsStore::handEditedValues()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, ziel);
    writeRawFile(content);
    TMyRegistry store;
    QCOMPARE(store.ReadValue(QStringLiteral("Ziel")), ziel);
    QCOMPARE(rawFile(), content); // reading changes nothing
}

void TestSettingsStore::nonTextValueRaises_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("number") << QByteArray("[General]\nZiel=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n");
    QTest::addRow("binary data") << QByteArray("[General]\nZiel=@ByteArray(abc)\n");
    QTest::addRow("rectangle") << QByteArray("[General]\nZiel=@Rect(1 2 3 4)\n");
    QTest::addRow("invalid") << QByteArray("[General]\nZiel=@Invalid()\n");
}

void TestSettingsStore::nonTextValueRaises()
{
    QFETCH(QByteArray, content);
    writeRawFile(content);
    TMyRegistry store;
    QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), QString());
    try {
        store.ReadValue(QStringLiteral("Ziel"));
        QFAIL("no error raised");
    } catch (const ERegistryException& e) {
        QCOMPARE(e.message(), QStringLiteral("Ungültiger Datentyp für 'Ziel'"));
    }
}

void TestSettingsStore::onlyTheProgramsFileCounts()
{
    // The organisation-wide file beside the program's folder and the files of
    // the system's configuration folders are not the program's settings.
    const QByteArray foreign = "[General]\nQuelle=/fremd\nOriginaldateienLoeschen=1\n";
    QTemporaryDir system;
    QVERIFY(QDir().mkpath(system.path() + QStringLiteral("/Tamsel")));
    for (const QString& path :
         {m_dir->path() + QStringLiteral("/Tamsel.conf"), system.path() + QStringLiteral("/Tamsel.conf"),
          system.path() + QStringLiteral("/Ordavo.conf"),
          system.path() + QStringLiteral("/Tamsel/Ordavo.conf")}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(foreign);
    }
    const QByteArray configDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_DIRS", configDirs); });

    {
        TMyRegistry store; // no file of its own yet
        QCOMPARE(store.ReadValue(QStringLiteral("OriginaldateienLoeschen")), QString());
        QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), QString());
    }
    writeRawFile("[General]\nZiel=/archiv\n");
    TMyRegistry store;
    QCOMPARE(store.ReadValue(QStringLiteral("OriginaldateienLoeschen")), QString());
    QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), QString());
    QCOMPARE(store.ReadValue(QStringLiteral("Ziel")), QStringLiteral("/archiv"));
}

void TestSettingsStore::writeTouchesOnlyItsLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::addRow("replaces the value, keeps comments")
        << QByteArray("# von Hand\n[General]\n; Notiz\nQuelle=/alt\nZiel=/z\n") << QStringLiteral("/neu")
        << QByteArray("# von Hand\n[General]\n; Notiz\nQuelle=/neu\nZiel=/z\n");
    QTest::addRow("adds to the section")
        << QByteArray("[General]\nZiel=/z\n\n[Anderes]\nQuelle=/x\n") << QStringLiteral("/neu")
        << QByteArray("[General]\nZiel=/z\nQuelle=/neu\n\n[Anderes]\nQuelle=/x\n");
    QTest::addRow("adds the section") << QByteArray("[Anderes]\nQuelle=/x\n") << QStringLiteral("/neu")
                                      << QByteArray("[General]\nQuelle=/neu\n\n[Anderes]\nQuelle=/x\n");
    QTest::addRow("no line break at the end") << QByteArray("[General]\nZiel=/z") << QStringLiteral("/neu")
                                              << QByteArray("[General]\nZiel=/z\nQuelle=/neu\n");
    QTest::addRow("list replaced whole")
        << QByteArray("[General]\nQuelle=JPG, CR2\nZiel=/z\n") << QStringLiteral("JPG, CR2")
        << QByteArray("[General]\nQuelle=\"JPG, CR2\"\nZiel=/z\n");
    QTest::addRow("binary value replaced")
        << QByteArray("[General]\nQuelle=@ByteArray(abc)\nZiel=/z\n") << QStringLiteral("/neu")
        << QByteArray("[General]\nQuelle=/neu\nZiel=/z\n");
    QTest::addRow("duplicates go") << QByteArray("[General]\nQuelle=/a\nZiel=/z\nQuelle=/b\n")
                                   << QStringLiteral("/neu")
                                   << QByteArray("[General]\nZiel=/z\nQuelle=/neu\n");
    QTest::addRow("value over two lines")
        << QByteArray("[General]\nQuelle=\"/a\nb\"\nZiel=/z\n") << QStringLiteral("/neu")
        << QByteArray("[General]\nQuelle=/neu\nZiel=/z\n");
    QTest::addRow("CRLF kept") << QByteArray("[General]\r\nQuelle=/alt\r\nZiel=/z\r\n")
                               << QStringLiteral("/neu")
                               << QByteArray("[General]\r\nQuelle=/neu\r\nZiel=/z\r\n");
    QTest::addRow("before any section")
        << QByteArray("Quelle=/alt\n[Anderes]\nQuelle=/x\n") << QStringLiteral("/neu")
        << QByteArray("Quelle=/neu\n[Anderes]\nQuelle=/x\n");
}

void TestSettingsStore::writeTouchesOnlyItsLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    writeRawFile(before);
    TMyRegistry store;
    store.WriteValue(QStringLiteral("Quelle"), value);
    QCOMPARE(rawFile(), after);
    QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), value);
}

void TestSettingsStore::writeAfterUnreadableLinesSucceeds()
{
    // Lines QSettings cannot read are no reason to report a write as failed.
    writeRawFile("[General]\n# von Hand\nkein Gleichheitszeichen\nQuelle=/alt\n");
    TMyRegistry store;
    for (const char* name : {"Quelle", "Ziel", "ZielordnerFormat"})
        store.WriteValue(QString::fromLatin1(name), QStringLiteral("/neu"));
    QCOMPARE(rawFile(), QByteArray("[General]\n# von Hand\nkein "
                                   "Gleichheitszeichen\nQuelle=/neu\nZiel=/neu\nZielordnerFormat=/neu\n"));
}

void TestSettingsStore::refusedWriteRaises_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<bool>("asFolder");
    // A file where the folder should be, or a folder where the file should
    // be: the write cannot happen, even for root.
    QTest::addRow("file in place of the folder") << QStringLiteral("/Tamsel") << false;
    QTest::addRow("folder in place of the file") << QStringLiteral("/Tamsel/Ordavo.conf") << true;
}

void TestSettingsStore::refusedWriteRaises()
{
    QFETCH(QString, blocker);
    QFETCH(bool, asFolder);
    if (asFolder) {
        QVERIFY(QDir().mkpath(m_dir->path() + blocker));
    } else {
        QFile file(m_dir->path() + blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TMyRegistry store;
    QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), QString());
    try {
        store.WriteValue(QStringLiteral("Quelle"), QStringLiteral("/media/karte"));
        QFAIL("no error raised");
    } catch (const ERegistryException& e) {
        QCOMPARE(e.message(), QStringLiteral("Fehler beim Setzen der Daten für 'Quelle'"));
    }
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"
