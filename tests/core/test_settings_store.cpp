/*
 * Checks TMyRegistry, which keeps text values by name in a settings file, and the
 * ERegistryException it raises for values that are not text and for refused writes. Before each
 * test init() points QSettings at a new temporary folder, so no test sees another's file or the
 * user's own settings. A store has to be created after that, because the path and the application
 * name decide which file it opens. Where a test looks at the file itself, an inner scope ends the
 * store first.
 */
#include "settings/ERegistryException.h"
#include "settings/URegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, without being asked to in
    // the code.
    void init();
    void firstRunReadsEmptyAndCreatesNothing();
    void writeCreatesTheFile();
    void roundTrip_data();
    void roundTrip();
    void titleIsTrimmed();
    void nonTextValueRaises_data();
    void nonTextValueRaises();
    void refusedWriteRaises();

private:
    // Built from m_dir at each call, so it follows the folder that init() made last. The file name
    // is the application name without blanks around it.
    QString configFile() const { return m_dir->path() + QStringLiteral("/Tamsel/Ordavo.conf"); }
    void writeRawFile(const QByteArray& content) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsStore::init()
{
    // Set anew each time, because titleIsTrimmed() changes the name and would leave it changed if
    // it stopped early.
    QCoreApplication::setApplicationName(QStringLiteral("Ordavo"));
    // Replacing the pointer deletes the previous folder together with its contents.
    m_dir = std::make_unique<QTemporaryDir>();
    // Affects only QSettings objects created later. It also undoes the path that roundTrip()
    // leaves behind, whose folder is gone by then.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir->path());
}

void TestSettingsStore::writeRawFile(const QByteArray& content) const
{
    QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/Tamsel")));
    // The file closes when the function returns, so the content is complete on disk before a store
    // reads it.
    QFile file(configFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void TestSettingsStore::firstRunReadsEmptyAndCreatesNothing()
{
    {
        TMyRegistry store;
        for (const char* name :
             {"Quelle", "Ziel", "OriginaldateienLoeschen", "QuellaufwerkAutomatischBestimmen",
              "ZuKopierendeDateiendungen", "ZielordnerFormat"})
            QCOMPARE(store.ReadValue(QString::fromLatin1(name)), QString());
    }
    QVERIFY(!QFile::exists(configFile()));
    // Not even the folder may appear, so reading alone has to leave the disk untouched.
    QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/Tamsel")));
}

void TestSettingsStore::writeCreatesTheFile()
{
    {
        TMyRegistry store;
        // An empty text still has to be stored as an entry. Reading cannot tell it from a missing
        // one, so the check below looks for the key in the file.
        store.WriteValue(QStringLiteral("Quelle"), QString());
        QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), QString());
        QCOMPARE(store.ReadValue(QStringLiteral("Ziel")), QString());
    }
    QVERIFY(QFile::exists(configFile()));
    QSettings raw(configFile(), QSettings::IniFormat);
    QVERIFY(raw.contains(QStringLiteral("Quelle")));
}

void TestSettingsStore::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("empty") << QString();
    // In this file format an unquoted comma separates list items, so the text has to be quoted on
    // writing to come back as one string.
    QTest::addRow("extension list with comma") << QStringLiteral("JPG, BMP, MOV, AVI");
    QTest::addRow("trailing comma") << QStringLiteral("JPG,");
    QTest::addRow("double quotes") << QStringLiteral("\"Ski\" yyyy");
    QTest::addRow("single quotes") << QStringLiteral("'Ski' yyyy-mm-dd");
    QTest::addRow("backslashes") << QStringLiteral("C:\\Bilder\\2011\\");
    QTest::addRow("semicolon and hash") << QStringLiteral("a;b #c ;d");
    QTest::addRow("equals sign") << QStringLiteral("k=v=w");
    QTest::addRow("non-Latin letters") << QStringLiteral("Ärger/ß/日本語/Ελληνικά");
    QTest::addRow("leading and trailing blanks") << QStringLiteral("  /media/karte  ");
    QTest::addRow("only blanks") << QStringLiteral("   ");
    // QSettings marks typed values with a leading @, so plain text that starts like this has to be
    // escaped.
    QTest::addRow("at sign first") << QStringLiteral("@Variant(x)");
    QTest::addRow("looks like a group") << QStringLiteral("[General]");
    // The leading zeros would be lost if the text were ever taken for a number.
    QTest::addRow("looks like a number") << QStringLiteral("0042");
    QTest::addRow("tab inside") << QStringLiteral("a\tb");
    QTest::addRow("percent") << QStringLiteral("100%");
}

void TestSettingsStore::roundTrip()
{
    QFETCH(QString, text);
    {
        TMyRegistry store;
        store.WriteValue(QStringLiteral("ZuKopierendeDateiendungen"), text);
    }
    // As after the next start: QSettings keeps parsed files cached in the
    // process, so read a copy under a new name, which it has to parse.
    QTemporaryDir next;
    // QFile::copy() does not create folders, so the target folder has to exist first.
    QVERIFY(QDir().mkpath(next.path() + QStringLiteral("/Tamsel")));
    QVERIFY(QFile::copy(configFile(), next.path() + QStringLiteral("/Tamsel/Ordavo.conf")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, next.path());
    TMyRegistry store;
    QCOMPARE(store.ReadValue(QStringLiteral("ZuKopierendeDateiendungen")), text);
}

void TestSettingsStore::titleIsTrimmed()
{
    // The name carries blanks in front and a blank and a tab behind. The file must still appear
    // under the trimmed name that configFile() expects.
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

void TestSettingsStore::nonTextValueRaises_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("number") << QByteArray("[General]\nZiel=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n");
    // QSettings reads this as a list of two strings, so the entry is no longer a single text and
    // must be refused.
    QTest::addRow("list from an unquoted comma") << QByteArray("[General]\nZiel=JPG, BMP\n");
    QTest::addRow("binary data") << QByteArray("[General]\nZiel=@ByteArray(abc)\n");
}

void TestSettingsStore::nonTextValueRaises()
{
    QFETCH(QByteArray, content);
    writeRawFile(content);
    TMyRegistry store;
    // A bad entry must not spoil the others: a name that is absent from the same file still reads
    // as empty.
    QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), QString());
    try {
        store.ReadValue(QStringLiteral("Ziel"));
        QFAIL("no error raised");
    } catch (const ERegistryException& e) {
        QCOMPARE(e.message(), QStringLiteral("Ungültiger Datentyp für 'Ziel'"));
    }
}

void TestSettingsStore::refusedWriteRaises()
{
    // A file where the folder should be: the write cannot happen, even for root.
    QFile blocker(m_dir->path() + QStringLiteral("/Tamsel"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TMyRegistry store;
    try {
        // The error has to come out of this very call, so the store cannot leave the writing to
        // its destructor.
        store.WriteValue(QStringLiteral("Quelle"), QStringLiteral("/media/karte"));
        QFAIL("no error raised");
    } catch (const ERegistryException& e) {
        QCOMPARE(e.message(), QStringLiteral("Fehler beim Setzen der Daten für 'Quelle'"));
    }
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"
