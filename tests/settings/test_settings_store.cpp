/*
 * Tests TMyRegistry, which keeps the program's settings as named texts: in the registry on
 * Windows, in an ini file elsewhere. Each platform compiles its own TestSettingsStore; they share
 * the text rows and main. Before each test init provides an empty place, a removed key or a fresh
 * configuration folder, which the stores made afterwards use. Helpers that go around the store put
 * foreign contents there and look at what was really stored. Outside Windows, main can also play a
 * second program that writes to the same file.
 */
#include "settings/ERegistryException.h"
#include "settings/URegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include "settings/IniText.h"

#include <QProcess>
#include <QScopeGuard>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace {

// Texts that must come back as written (the last one cut at its NUL).
void addTextRows()
{
    // The first column is what is written, the second what ReadValue must give back.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack");
    const auto same = [](const char* name, const QString& text) {
        QTest::addRow("%s", name) << text << text;
    };
    // QString() compares equal to an empty text, so this row does not tell a null text from an
    // empty one.
    same("empty", QString());
    // In an ini file QSettings takes an unquoted comma for the mark between list items, so such a
    // text has to be quoted.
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
    // QSettings marks typed values with a leading "@" in ini files; a text that starts with one
    // must not be taken for such a value.
    same("at sign first", QStringLiteral("@Variant(x)"));
    same("byte array look-alike", QStringLiteral("@ByteArray(abc)"));
    same("looks like a group", QStringLiteral("[General]"));
    same("looks like a number", QStringLiteral("0042"));
    // The control character is followed by the digit 1 on purpose: written as a hex escape, it
    // must not swallow the digit when read again. The C++ literal is split for the same reason.
    same("tab, line breaks, control characters", QStringLiteral("a\tb\r\nc\x01"
                                                                "1\x7f"));
    same("percent", QStringLiteral("100%"));
    same("very long", QString(100000, u'y'));
    // Written are 12 characters (6, the NUL and 5); reading stops after the first 6. The roundTrip
    // tests check that the whole text is stored all the same.
    QTest::addRow("NUL cuts the text")
        << QStringLiteral("/media") + QChar(u'\0') + QStringLiteral("karte") << QStringLiteral("/media");
}

} // namespace

#ifdef Q_OS_WIN

namespace {

// The parent key. Removing it clears the program's key and anything a test may have created beside
// it.
const wchar_t* const TamselKey = L"SOFTWARE\\Tamsel";
const wchar_t* const OrdavoKey = L"SOFTWARE\\Tamsel\\Ordavo";
// The form in which fileName() reports the key, with the root's name in front.
const QString FullKey = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Tamsel\\Ordavo");
const QStringList SixNames = {QStringLiteral("Quelle"),
                              QStringLiteral("Ziel"),
                              QStringLiteral("OriginaldateienLoeschen"),
                              QStringLiteral("QuellaufwerkAutomatischBestimmen"),
                              QStringLiteral("ZuKopierendeDateiendungen"),
                              QStringLiteral("ZielordnerFormat")};

// The pointer belongs to the text and holds only while the text lives unchanged. The cast works
// because wchar_t has 16 bits on Windows.
const wchar_t* wide(const QString& text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// Wine's ntdll exports this function; the one of Windows does not.
bool underWine()
{
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A key that exists but cannot be opened for reading counts as missing too.
bool keyExists(const wchar_t* path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// Subkeys and values of a key, as the registry counts them.
struct KeyCounts
{
    DWORD subkeys = 0;
    DWORD values = 0;
};

// Gives nothing if the key cannot be opened or queried, so a missing key differs from one with
// zero subkeys and values.
std::optional<KeyCounts> keyCounts(const wchar_t* path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    KeyCounts counts;
    const LSTATUS status = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &counts.subkeys, nullptr,
                                              nullptr, &counts.values, nullptr, nullptr, nullptr, nullptr);
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::optional(counts) : std::nullopt;
}

// A value as the registry holds it: its type and its bytes.
struct RawValue
{
    DWORD type = REG_NONE;
    QByteArray data;
};

// Gives nothing for a missing key or value. The type alone could not tell, since REG_NONE is also
// a type a stored value can have.
std::optional<RawValue> rawValue(const QString& name)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, OrdavoKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    RawValue value;
    DWORD size = 0;
    // Without a buffer this call only reports type and size; the second call fetches the bytes.
    LSTATUS status = ::RegQueryValueExW(key, wide(name), nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.data.resize(size);
        status = ::RegQueryValueExW(key, wide(name), nullptr, &value.type,
                                    reinterpret_cast<BYTE*>(value.data.data()), &size);
        // The second call sets size to the number of bytes it really delivered.
        value.data.truncate(size);
    }
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::optional(value) : std::nullopt;
}

// Stores a value the way another program might, whatever its type.
void writeRawValue(const QString& name, DWORD type, const QByteArray& data)
{
    HKEY key = nullptr;
    QCOMPARE(::RegCreateKeyExW(HKEY_CURRENT_USER, OrdavoKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_SET_VALUE, nullptr, &key, nullptr),
             LSTATUS(ERROR_SUCCESS));
    // The result is kept and compared only after the key is closed, because a failed QCOMPARE
    // returns at once.
    const LSTATUS status = ::RegSetValueExW(
        key, wide(name), 0, type, reinterpret_cast<const BYTE*>(data.constData()), DWORD(data.size()));
    ::RegCloseKey(key);
    QCOMPARE(status, LSTATUS(ERROR_SUCCESS));
}

// UTF-16 bytes of a text, without a terminator.
QByteArray utf16Bytes(const QString& text)
{
    // size() counts UTF-16 units of two bytes each, so a character outside the BMP adds four
    // bytes.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QByteArray withTerminator(const QString& text)
{
    return utf16Bytes(text) + QByteArray(2, '\0');
}

} // namespace

// Runs against the registry of the wine prefix the Windows tests run in; the
// program's key is removed before and after each test.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase once, and init and cleanup around each test, again for each data
    // row. A slot ending in _data fills the table for the slot it is named after.
    void initTestCase();
    void init();
    void cleanup();
    void firstRunReadsEmptyAndCreatesNothing();
    void writeCreatesTheKey();
    void roundTrip_data();
    void roundTrip();
    void textValuesOfOtherPrograms_data();
    void textValuesOfOtherPrograms();
    void nonTextValueRaises_data();
    void nonTextValueRaises();
    void writeReplacesValueOfAnotherType();
    void manyCallsUseOneKey();
    void titleIsTrimmed();
    void refusedWriteRaises_data();
    void refusedWriteRaises();

private:
    // Not a slot, so Qt Test does not run it as a test.
    static void removeKeys();
};

// Runs before the first removeKeys. Skipping here leaves out all the tests, so existing settings
// on a real Windows stay untouched. Under wine, or where the key does not exist, the tests run.
void TestSettingsStore::initTestCase()
{
    // Outside wine's prefix this key would be a real user's settings.
    if (!underWine() && keyExists(TamselKey))
        QSKIP("HKEY_CURRENT_USER\\SOFTWARE\\Tamsel holds this user's own settings; these tests run under "
              "wine, in a prefix of their own");
}

// The result of the deletion is not looked at, since the key is often missing anyway; what counts
// is that it is gone afterwards.
void TestSettingsStore::removeKeys()
{
    ::RegDeleteTreeW(HKEY_CURRENT_USER, TamselKey);
    QVERIFY(!keyExists(TamselKey));
}

void TestSettingsStore::init()
{
    // Set anew each time because some tests change the name, and the store takes its key from it.
    QCoreApplication::setApplicationName(QStringLiteral("Ordavo"));
    removeKeys();
}

void TestSettingsStore::cleanup()
{
    removeKeys();
}

void TestSettingsStore::firstRunReadsEmptyAndCreatesNothing()
{
    {
        // The store is destroyed before the keys are looked for, so neither reading nor the
        // destructor may create one.
        TMyRegistry store;
        QCOMPARE(store.fileName(), FullKey);
        for (const QString& name : SixNames)
            QCOMPARE(store.ReadValue(name), QString());
    }
    QVERIFY(!keyExists(OrdavoKey));
    QVERIFY(!keyExists(TamselKey));
}

void TestSettingsStore::writeCreatesTheKey()
{
    TMyRegistry store;
    // Even an empty text has to create the key and the value; it is not the same as no value.
    store.WriteValue(QStringLiteral("Quelle"), QString());
    QVERIFY(keyExists(OrdavoKey));
    // An empty text is a value holding only the terminator.
    const std::optional<RawValue> empty = rawValue(QStringLiteral("Quelle"));
    QVERIFY(empty);
    QCOMPARE(empty->type, DWORD(REG_SZ));
    QCOMPARE(empty->data, QByteArray(2, '\0'));
    QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), QString());
    QCOMPARE(store.ReadValue(QStringLiteral("Ziel")), QString());

    store.WriteValue(QStringLiteral("Ziel"), QStringLiteral("D:\\Archiv"));
    const std::optional<RawValue> ziel = rawValue(QStringLiteral("Ziel"));
    QVERIFY(ziel);
    QCOMPARE(ziel->type, DWORD(REG_SZ));
    // Nine characters and the terminator: 20 bytes.
    QCOMPARE(ziel->data, withTerminator(QStringLiteral("D:\\Archiv")));
    QCOMPARE(store.ReadValue(QStringLiteral("Ziel")), QStringLiteral("D:\\Archiv"));
}

void TestSettingsStore::roundTrip_data()
{
    addTextRows();
}

void TestSettingsStore::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    {
        // This store is gone before the next one reads, so the text has to come from the registry
        // and not from memory.
        TMyRegistry store;
        store.WriteValue(QStringLiteral("ZuKopierendeDateiendungen"), text);
    }
    TMyRegistry store;
    QCOMPARE(store.ReadValue(QStringLiteral("ZuKopierendeDateiendungen")), readBack);
    // Stored whole, a NUL inside included: (length + 1) * 2 bytes of REG_SZ.
    const std::optional<RawValue> raw = rawValue(QStringLiteral("ZuKopierendeDateiendungen"));
    QVERIFY(raw);
    QCOMPARE(raw->type, DWORD(REG_SZ));
    QCOMPARE(raw->data.size(), (text.size() + 1) * 2);
    QCOMPARE(raw->data, withTerminator(text));
}

void TestSettingsStore::textValuesOfOtherPrograms_data()
{
    QTest::addColumn<DWORD>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("readBack");
    const QString card = QStringLiteral("E:\\DCIM\\Äpfel");
    // The registry stores the bytes it is given and does not insist on a terminator, so the reader
    // must get along without one.
    QTest::addRow("without terminator") << DWORD(REG_SZ) << utf16Bytes(card) << card;
    QTest::addRow("no data") << DWORD(REG_SZ) << QByteArray() << QString();
    QTest::addRow("two terminators") << DWORD(REG_SZ) << withTerminator(card) + QByteArray(2, '\0') << card;
    // Reading ends at the first NUL although the data goes on after it.
    QTest::addRow("NUL inside") << DWORD(REG_SZ) << withTerminator(QStringLiteral("E:\\")) + utf16Bytes(card)
                                << QStringLiteral("E:\\");
    // 13 characters and one more byte make 27; the half character at the end is dropped.
    QTest::addRow("odd byte count") << DWORD(REG_SZ) << utf16Bytes(card) + QByteArray(1, 'x') << card;
    // The reader hands out %TEMP% as it stands instead of the folder it refers to.
    QTest::addRow("expandable, not expanded")
        << DWORD(REG_EXPAND_SZ) << withTerminator(QStringLiteral("%TEMP%\\x")) << QStringLiteral("%TEMP%\\x");
    QTest::addRow("expandable, no data") << DWORD(REG_EXPAND_SZ) << QByteArray() << QString();
}

void TestSettingsStore::textValuesOfOtherPrograms()
{
    QFETCH(DWORD, type);
    QFETCH(QByteArray, data);
    QFETCH(QString, readBack);
    writeRawValue(QStringLiteral("Quelle"), type, data);
    TMyRegistry store;
    QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), readBack);
    // Reading rewrites nothing (the registry may show a missing terminator).
    const std::optional<RawValue> raw = rawValue(QStringLiteral("Quelle"));
    QVERIFY(raw);
    QCOMPARE(raw->type, type);
    QVERIFY(raw->data.startsWith(data));
}

void TestSettingsStore::nonTextValueRaises_data()
{
    QTest::addColumn<DWORD>("type");
    QTest::addColumn<QByteArray>("data");
    // The length is given because the bytes contain NULs, at which the plain constructor would
    // stop.
    QTest::addRow("number") << DWORD(REG_DWORD) << QByteArray("\x01\0\0\0", 4);
    QTest::addRow("big number") << DWORD(REG_QWORD) << QByteArray(8, '\0');
    QTest::addRow("binary") << DWORD(REG_BINARY) << QByteArray("abc");
    // The type decides, not the data: an empty binary value raises, while an empty REG_SZ reads as
    // an empty text.
    QTest::addRow("binary, no data") << DWORD(REG_BINARY) << QByteArray();
    // Such a list ends with an empty text: "a" and its NUL, then one more NUL.
    QTest::addRow("list of texts") << DWORD(REG_MULTI_SZ)
                                   << withTerminator(QStringLiteral("a")) + withTerminator(QString());
    QTest::addRow("no type") << DWORD(REG_NONE) << QByteArray();
}

void TestSettingsStore::nonTextValueRaises()
{
    QFETCH(DWORD, type);
    QFETCH(QByteArray, data);
    // A readable value beside the unreadable one shows that only reading the latter raises.
    writeRawValue(QStringLiteral("Quelle"), REG_SZ, withTerminator(QStringLiteral("E:\\")));
    writeRawValue(QStringLiteral("ZuKopierendeDateiendungen"), type, data);
    TMyRegistry store;
    QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), QStringLiteral("E:\\"));
    try {
        store.ReadValue(QStringLiteral("ZuKopierendeDateiendungen"));
        // Reached only if ReadValue returns normally.
        QFAIL("no error raised");
    } catch (const ERegistryException& e) {
        QCOMPARE(e.message(), QStringLiteral("Ungültiger Datentyp für 'ZuKopierendeDateiendungen'"));
    }
    // The store goes on working after the error.
    QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), QStringLiteral("E:\\"));
}

void TestSettingsStore::writeReplacesValueOfAnotherType()
{
    // The number 7 as a DWORD, lowest byte first.
    writeRawValue(QStringLiteral("Ziel"), REG_DWORD, QByteArray("\x07\0\0\0", 4));
    TMyRegistry store;
    store.WriteValue(QStringLiteral("Ziel"), QStringLiteral("7"));
    const std::optional<RawValue> raw = rawValue(QStringLiteral("Ziel"));
    QVERIFY(raw);
    // The write replaces the type along with the data; left as a DWORD, the value would raise on
    // reading.
    QCOMPARE(raw->type, DWORD(REG_SZ));
    QCOMPARE(store.ReadValue(QStringLiteral("Ziel")), QStringLiteral("7"));
}

void TestSettingsStore::manyCallsUseOneKey()
{
    {
        TMyRegistry store;
        for (const QString& name : SixNames)
            store.WriteValue(name, name + QStringLiteral(" Wert"));
        for (const QString& name : SixNames)
            QCOMPARE(store.ReadValue(name), name + QStringLiteral(" Wert"));
    }
    {
        // A second store must find the same six values where the first one put them.
        TMyRegistry store;
        for (const QString& name : SixNames)
            QCOMPARE(store.ReadValue(name), name + QStringLiteral(" Wert"));
    }
    // No key below the program's, and none beside it.
    const std::optional<KeyCounts> ordavo = keyCounts(OrdavoKey);
    QVERIFY(ordavo);
    QCOMPARE(ordavo->subkeys, DWORD(0));
    QCOMPARE(ordavo->values, DWORD(SixNames.size()));
    // The parent key holds just the program's key and no values of its own.
    const std::optional<KeyCounts> tamsel = keyCounts(TamselKey);
    QVERIFY(tamsel);
    QCOMPARE(tamsel->subkeys, DWORD(1));
    QCOMPARE(tamsel->values, DWORD(0));
}

void TestSettingsStore::titleIsTrimmed()
{
    // The blanks and the tab around the name must not become part of the key's name.
    QCoreApplication::setApplicationName(QStringLiteral("  Ordavo \t"));
    {
        TMyRegistry store;
        QCOMPARE(store.fileName(), FullKey);
        store.WriteValue(QStringLiteral("Ziel"), QStringLiteral("D:\\Archiv"));
    }
    QVERIFY(keyExists(OrdavoKey));
    const std::optional<KeyCounts> tamsel = keyCounts(TamselKey);
    QVERIFY(tamsel);
    // One subkey only: no second key was made under the untrimmed name.
    QCOMPARE(tamsel->subkeys, DWORD(1));
    QCOMPARE(TMyRegistry().ReadValue(QStringLiteral("Ziel")), QStringLiteral("D:\\Archiv"));
    QCoreApplication::setApplicationName(QStringLiteral("Ordavo"));
    // With the plain name the store finds the value written under the padded one.
    QCOMPARE(TMyRegistry().ReadValue(QStringLiteral("Ziel")), QStringLiteral("D:\\Archiv"));
}

void TestSettingsStore::refusedWriteRaises_data()
{
    // Names the registry itself refuses: a key name has at most 255
    // characters, a value name at most 16383.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("keyUsable");
    // 300 characters where 255 are allowed, so the key itself cannot be created.
    QTest::addRow("key name too long") << QString(300, u'O') << QStringLiteral("Quelle") << false;
    // One character more than the 16383 allowed; the key is fine, only this value is refused.
    QTest::addRow("value name too long") << QStringLiteral("Ordavo") << QString(16384, u'Q') << true;
}

void TestSettingsStore::refusedWriteRaises()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    QFETCH(bool, keyUsable);
    QCoreApplication::setApplicationName(title);
    TMyRegistry store;
    // Reading does not raise for such names: a value that cannot exist reads as empty, as a
    // missing one does.
    QCOMPARE(store.ReadValue(name), QString());
    try {
        store.WriteValue(name, QStringLiteral("E:\\"));
        QFAIL("no error raised");
    } catch (const ERegistryException& e) {
        QCOMPARE(e.message(), QStringLiteral("Fehler beim Setzen der Daten für '%1'").arg(name));
    }
    // After the refusal the value still reads as empty.
    QCOMPARE(store.ReadValue(name), QString());
    if (keyUsable) {
        // Only the refused value is missing; the store goes on writing.
        store.WriteValue(QStringLiteral("Ziel"), QStringLiteral("D:\\Archiv"));
        QCOMPARE(store.ReadValue(QStringLiteral("Ziel")), QStringLiteral("D:\\Archiv"));
        const std::optional<KeyCounts> ordavo = keyCounts(OrdavoKey);
        QVERIFY(ordavo);
        // Only Ziel is there, so the refused value was not stored under a shortened name either.
        QCOMPARE(ordavo->values, DWORD(1));
    }
}

#else

// Has the same name as the Windows class, so main and the moc include at the end serve both.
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
    void writesInPlaceInAFolderNotWritable();
    void twoProgramsWritingAtOnce();

private:
    // The path the store is expected to choose below XDG_CONFIG_HOME. It is spelled out here
    // rather than asked from the store, so a wrong path is noticed.
    QString configFile() const { return m_dir->path() + QStringLiteral("/Tamsel/Ordavo.conf"); }
    void writeRawFile(const QByteArray& content) const;
    QByteArray rawFile() const;

    // Made anew by init for each test; replacing the old object deletes its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // XDG_CONFIG_HOME as it was before the test, for cleanup to put back.
    QByteArray m_configHome;
};

void TestSettingsStore::init()
{
    QCoreApplication::setApplicationName(QStringLiteral("Ordavo"));
    m_dir = std::make_unique<QTemporaryDir>();
    // Has to be read before the next line overwrites it. The variable must be set before a test
    // makes its store, since the settings file is looked for below it.
    m_configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
}

void TestSettingsStore::cleanup()
{
    // If the variable was not set before, it is now empty, which the XDG rules treat the same way.
    qputenv("XDG_CONFIG_HOME", m_configHome);
}

// Replaces the whole file. It is closed when the function returns, so a store made afterwards sees
// the full content.
void TestSettingsStore::writeRawFile(const QByteArray& content) const
{
    QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/Tamsel")));
    QFile file(configFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The marker for a missing file keeps it apart from an empty one and shows up in the message of a
// failed comparison.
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
    // Checked after the store is destroyed, so a file written by its destructor would be noticed
    // as well.
    QVERIFY(!QFile::exists(configFile()));
    // Not even the folder may be created by reading.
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
    // An empty text leaves a line with nothing after the equals sign. New names are added in the
    // order they were written.
    QCOMPARE(rawFile(), QByteArray("[General]\nQuelle=\nZiel=/archiv\n"));
    // The mask picks four permission bits. Others may read and the owner may write; neither the
    // group nor others may write.
    QCOMPARE(QFile::permissions(configFile()) & (QFileDevice::ReadOther | QFileDevice::WriteOther |
                                                 QFileDevice::WriteGroup | QFileDevice::WriteOwner),
             QFileDevice::ReadOther | QFileDevice::WriteOwner);
}

void TestSettingsStore::roundTrip_data()
{
    addTextRows();
}

void TestSettingsStore::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    {
        // The first store is destroyed before the second one reads, so the text comes from the
        // file.
        TMyRegistry store;
        store.WriteValue(QStringLiteral("ZuKopierendeDateiendungen"), text);
    }
    TMyRegistry store;
    QCOMPARE(store.ReadValue(QStringLiteral("ZuKopierendeDateiendungen")), readBack);
    // QSettings reads the same file as the whole text, so older and newer
    // versions of the program share it.
    const QSettings qt(configFile(), QSettings::IniFormat);
    // Compared with the text as written, not with readBack: QSettings gives back the part after a
    // NUL too.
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
        // QSettings writes the file at the latest when it is destroyed, so the block has to end
        // before the file is read.
        QSettings qt(path, QSettings::IniFormat);
        qt.setValue(QStringLiteral("Ziel"), text);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The expected file is built from the encoded key and value, the same form the store has to
    // produce for a first value.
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
    // configFile() has the name without blanks, so this shows that the padding did not reach the
    // file name.
    QVERIFY(QFile::exists(configFile()));
    QCoreApplication::setApplicationName(QStringLiteral("Ordavo"));
    TMyRegistry store;
    QCOMPARE(store.ReadValue(QStringLiteral("Ziel")), QStringLiteral("/archiv"));
}

void TestSettingsStore::handEditedValues_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("ziel");
    // QSettings would split this at the comma into a list; the store has to return the line's text
    // with comma and blank as typed.
    QTest::addRow("unquoted list") << QByteArray("[General]\nZiel=JPG, CR2\n") << QStringLiteral("JPG, CR2");
    QTest::addRow("unquoted list without blanks")
        << QByteArray("[General]\nZiel=JPG,CR2,\n") << QStringLiteral("JPG,CR2,");
    // The quotes enclose only a part, so they belong to the text and stay. Blanks around the
    // equals sign and at the end of the line go.
    QTest::addRow("list with a quoted part")
        << QByteArray("[General]\nZiel = \"a, b\", c  \n") << QStringLiteral("\"a, b\", c");
    // The comment goes, and so does the blank before it.
    QTest::addRow("list with a comment after it")
        << QByteArray("[General]\nZiel=JPG, CR2 ;alt\n") << QStringLiteral("JPG, CR2");
    QTest::addRow("list, non-Latin") << QByteArray("[General]\nZiel=Ä, Ö\n") << QStringLiteral("Ä, Ö");
    QTest::addRow("hash comment lines")
        << QByteArray("# von Hand\n[General]\n# noch einer\nZiel=/archiv\n") << QStringLiteral("/archiv");
    QTest::addRow("semicolon comment")
        << QByteArray("; Notiz\n[General]\nZiel=/archiv ; alt\n") << QStringLiteral("/archiv");
    QTest::addRow("CRLF line ends") << QByteArray("[General]\r\nQuelle=/q\r\nZiel=/archiv\r\n")
                                    << QStringLiteral("/archiv");
    // Lines above the first section header count as the program's section; the same name under
    // [Anderes] does not.
    QTest::addRow("before any section")
        << QByteArray("Ziel=/archiv\n[Anderes]\nZiel=/nein\n") << QStringLiteral("/archiv");
    QTest::addRow("section in lower case")
        << QByteArray("[general]\nZiel=/archiv\n") << QStringLiteral("/archiv");
    QTest::addRow("only in another section") << QByteArray("[Anderes]\nZiel=/nein\n") << QString();
    QTest::addRow("twice, the last counts")
        << QByteArray("[General]\nZiel=/alt\nZiel=/neu\n") << QStringLiteral("/neu");
    // The escapes stand for a NUL and the letter b, so the text is cut after /a. The b is written
    // as an escape because, right after \0, it could be taken for a digit of it.
    QTest::addRow("NUL written by QSettings")
        << QByteArray("[General]\nZiel=@String(/a\\0\\x62)\n") << QStringLiteral("/a");
    QTest::addRow("NUL in quotes") << QByteArray("[General]\nZiel=\"/a\\0b\"\n") << QStringLiteral("/a");
    // A doubled "@" is how a text that starts with one is written.
    QTest::addRow("escaped at sign") << QByteArray("[General]\nZiel=@@x\n") << QStringLiteral("@x");
    // Only marks that are known make a value something other than text.
    QTest::addRow("unknown at mark is text")
        << QByteArray("[General]\nZiel=@foo\n") << QStringLiteral("@foo");
    QTest::addRow("empty") << QByteArray("[General]\nZiel=\n") << QString();
    // A value that would raise does no harm to the others in the file.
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
    // The backslashes are doubled for C++; the file itself holds single ones, as QSettings writes
    // them.
    QTest::addRow("number") << QByteArray("[General]\nZiel=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n");
    QTest::addRow("binary data") << QByteArray("[General]\nZiel=@ByteArray(abc)\n");
    QTest::addRow("rectangle") << QByteArray("[General]\nZiel=@Rect(1 2 3 4)\n");
    // Raises as well, instead of passing for an empty or missing value.
    QTest::addRow("invalid") << QByteArray("[General]\nZiel=@Invalid()\n");
}

void TestSettingsStore::nonTextValueRaises()
{
    QFETCH(QByteArray, content);
    writeRawFile(content);
    TMyRegistry store;
    // Opening the file and reading another name works; the error belongs to the one value that is
    // asked for.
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
    // QSettings looks in these folders for values the user's file lacks. The guard puts the
    // variable back on each way out, a failed comparison included.
    const QByteArray configDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_DIRS", configDirs); });

    {
        TMyRegistry store; // no file of its own yet
        QCOMPARE(store.ReadValue(QStringLiteral("OriginaldateienLoeschen")), QString());
        QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), QString());
    }
    // Now the program has a file but without the two foreign names: they must still read as empty,
    // with no fallback for single values.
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
    // Only the text after the equals sign changes; comments, order and the other value stay.
    QTest::addRow("replaces the value, keeps comments")
        << QByteArray("# von Hand\n[General]\n; Notiz\nQuelle=/alt\nZiel=/z\n") << QStringLiteral("/neu")
        << QByteArray("# von Hand\n[General]\n; Notiz\nQuelle=/neu\nZiel=/z\n");
    // The new line follows the last entry of the section, ahead of the blank line before the next
    // header. The line of the same name in [Anderes] stays.
    QTest::addRow("adds to the section")
        << QByteArray("[General]\nZiel=/z\n\n[Anderes]\nQuelle=/x\n") << QStringLiteral("/neu")
        << QByteArray("[General]\nZiel=/z\nQuelle=/neu\n\n[Anderes]\nQuelle=/x\n");
    // A missing section is put at the top, with a blank line after it.
    QTest::addRow("adds the section") << QByteArray("[Anderes]\nQuelle=/x\n") << QStringLiteral("/neu")
                                      << QByteArray("[General]\nQuelle=/neu\n\n[Anderes]\nQuelle=/x\n");
    // The last line first gets its line break, or the new entry would be joined to /z.
    QTest::addRow("no line break at the end") << QByteArray("[General]\nZiel=/z") << QStringLiteral("/neu")
                                              << QByteArray("[General]\nZiel=/z\nQuelle=/neu\n");
    // The old list was unquoted; the new text is quoted because of its comma.
    QTest::addRow("list replaced whole")
        << QByteArray("[General]\nQuelle=JPG, CR2\nZiel=/z\n") << QStringLiteral("JPG, CR2")
        << QByteArray("[General]\nQuelle=\"JPG, CR2\"\nZiel=/z\n");
    QTest::addRow("binary value replaced")
        << QByteArray("[General]\nQuelle=@ByteArray(abc)\nZiel=/z\n") << QStringLiteral("/neu")
        << QByteArray("[General]\nQuelle=/neu\nZiel=/z\n");
    // The last line is the one that counts when reading, so the new value takes its place and the
    // earlier line is removed.
    QTest::addRow("duplicates go") << QByteArray("[General]\nQuelle=/a\nZiel=/z\nQuelle=/b\n")
                                   << QStringLiteral("/neu")
                                   << QByteArray("[General]\nZiel=/z\nQuelle=/neu\n");
    // The open quote carries the value on to the next line, so both lines have to go; otherwise b"
    // would be left behind.
    QTest::addRow("value over two lines")
        << QByteArray("[General]\nQuelle=\"/a\nb\"\nZiel=/z\n") << QStringLiteral("/neu")
        << QByteArray("[General]\nQuelle=/neu\nZiel=/z\n");
    // The new line ends as its neighbours do, with CR and LF.
    QTest::addRow("CRLF kept") << QByteArray("[General]\r\nQuelle=/alt\r\nZiel=/z\r\n")
                               << QStringLiteral("/neu")
                               << QByteArray("[General]\r\nQuelle=/neu\r\nZiel=/z\r\n");
    // The value is changed where it stands; no [General] header is added.
    QTest::addRow("before any section")
        << QByteArray("Quelle=/alt\n[Anderes]\nQuelle=/x\n") << QStringLiteral("/neu")
        << QByteArray("Quelle=/neu\n[Anderes]\nQuelle=/x\n");
    // Lines as the reader takes them.
    QTest::addRow("lone CR ends a line")
        << QByteArray("[General]\rQuelle=/alt\r[Anderes]\rQuelle=/x\r") << QStringLiteral("/neu")
        << QByteArray("[General]\rQuelle=/neu\r[Anderes]\rQuelle=/x\r");
    // The CR ends the comment, so [Anderes] is a section of its own and its Quelle stays. The new
    // line goes before that header and ends with LF.
    QTest::addRow("lone CR ends a comment")
        << QByteArray("[General]\rZiel=/z ; alt\r[Anderes]\rQuelle=/x\r") << QStringLiteral("/neu")
        << QByteArray("[General]\rZiel=/z ; alt\rQuelle=/neu\n[Anderes]\rQuelle=/x\r");
    // The semicolon ends the header even without a closing bracket, so the section still counts as
    // General and no second one is added.
    QTest::addRow("header ends at a comment")
        << QByteArray("[General;\nQuelle=/alt\n") << QStringLiteral("/neu")
        << QByteArray("[General;\nQuelle=/neu\n");
    // The vertical tab counts as a blank before the name: the line is found, and written again
    // without it.
    QTest::addRow("vertical tab before the key")
        << QByteArray("[General]\n\vQuelle=/alt\nZiel=/z\n") << QStringLiteral("/neu")
        << QByteArray("[General]\nQuelle=/neu\nZiel=/z\n");
    // The mark must stay the very first thing in the file, so the new section goes behind it.
    QTest::addRow("byte order mark") << QByteArray("\xEF\xBB\xBF[Anderes]\nQuelle=/x\n")
                                     << QStringLiteral("/neu")
                                     << QByteArray(
                                            "\xEF\xBB\xBF[General]\nQuelle=/neu\n\n[Anderes]\nQuelle=/x\n");
    // A hand-written note left open runs to the end of the file: nothing is
    // added inside it.
    QTest::addRow("quote left open")
        << QByteArray("[General]\nZiel=/z\nNotiz=\"Kartenleser am Laptop\n") << QStringLiteral("/neu")
        << QByteArray("[General]\nZiel=/z\nQuelle=/neu\nNotiz=\"Kartenleser am Laptop\n");
}

void TestSettingsStore::writeTouchesOnlyItsLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    writeRawFile(before);
    TMyRegistry store;
    store.WriteValue(QStringLiteral("Quelle"), value);
    // Compares the whole file byte for byte, which also catches changes outside the line.
    QCOMPARE(rawFile(), after);
    QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), value);
}

void TestSettingsStore::writeAfterUnreadableLinesSucceeds()
{
    // Lines QSettings cannot read are no reason to report a write as failed.
    writeRawFile("[General]\n# von Hand\nkein Gleichheitszeichen\nQuelle=/alt\n");
    TMyRegistry store;
    // Quelle is replaced in place and the other two are added at the end. The line without an
    // equals sign stays as it is.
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
        // Creating an empty file is enough; it is closed at the end of this block.
        QFile file(m_dir->path() + blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TMyRegistry store;
    // Reading treats a blocked path like a missing file and gives an empty text; only writing
    // raises.
    QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), QString());
    try {
        store.WriteValue(QStringLiteral("Quelle"), QStringLiteral("/media/karte"));
        QFAIL("no error raised");
    } catch (const ERegistryException& e) {
        QCOMPARE(e.message(), QStringLiteral("Fehler beim Setzen der Daten für 'Quelle'"));
    }
}

void TestSettingsStore::writesInPlaceInAFolderNotWritable()
{
    // A settings file of the user's in a folder the user cannot write to (a
    // root-owned ~/.config/Tamsel): no temporary file can be made beside it,
    // so the file is written in place.
    writeRawFile("[General]\nQuelle=/alt\nZiel=/z\n");
    const QByteArray folder = QFile::encodeName(m_dir->path() + QStringLiteral("/Tamsel"));
    // Read and enter, but not write: files in the folder can be changed, but none created, renamed
    // or deleted.
    QVERIFY(::chmod(folder.constData(), 0555) == 0);
    // Makes the folder writable again on each way out, as the temporary folder can otherwise not
    // be deleted with its contents.
    const auto writable = qScopeGuard([&] { ::chmod(folder.constData(), 0755); });

    // Root writes anywhere: the store then runs as another user, who owns the file.
    constexpr uid_t OtherUser = 65534;
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        // QTemporaryDir makes its folder for the owner alone; the other user has to be able to
        // pass through it to reach the file.
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
        // Changes the owner only; a group of -1 leaves the group as it is. This has to happen
        // while the process is still root.
        QVERIFY(::chown(QFile::encodeName(configFile()).constData(), OtherUser, gid_t(-1)) == 0);
        // Only the effective user changes, which is what lets the test become root again further
        // down.
        if (::seteuid(OtherUser) != 0)
            QSKIP("cannot take another user's identity");
    }
    // The error is kept and compared later. A check inside the catch block would return on failure
    // and leave the process running as the other user.
    std::optional<QString> error;
    try {
        TMyRegistry store;
        store.WriteValue(QStringLiteral("Quelle"), QStringLiteral("/neu"));
    } catch (const ERegistryException& e) {
        error = e.message();
    }
    // Back to root before any comparison that could end the test, and before the guard changes the
    // folder's permissions.
    if (asRoot)
        QVERIFY(::seteuid(0) == 0);

    QCOMPARE(error, std::nullopt);
    QCOMPARE(rawFile(), QByteArray("[General]\nQuelle=/neu\nZiel=/z\n"));
    // The settings file is alone in the folder: no temporary or lock file, hidden or not, was
    // left.
    QCOMPARE(
        QDir(QFile::decodeName(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("Ordavo.conf")});
}

namespace {
// A second program writing the settings file: the test program started again
// with these set writes Count values of its own, then ends.
const char* const WriterEnv = "ORDAVO_TEST_SETTINGS_WRITER";
// Used by the writers and by the check afterwards, which looks for A0 to A149 and B0 to B149.
constexpr int Count = 150;

// The result becomes the exit code of the second program: 0 when all values were written, 1 as
// soon as one write is refused.
int writeAsSecondProgram(const QByteArray& prefix)
{
    // Has to be the name the test uses, so that both arrive at the same file.
    QCoreApplication::setApplicationName(QStringLiteral("Ordavo"));
    try {
        TMyRegistry store;
        for (int i = 0; i < Count; ++i)
            store.WriteValue(QString::fromLatin1(prefix) + QString::number(i), QString::number(i));
    } catch (const ERegistryException& e) {
        qWarning("%s", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
} // namespace

void TestSettingsStore::twoProgramsWritingAtOnce()
{
    // Two windows closing at the same moment: each reads, changes and writes
    // the whole file; none may undo the other's values.
    writeRawFile("[General]\nQuelle=/q\n");
    // Held by pointer because a QProcess can be neither copied nor moved.
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char* prefix : {"A", "B"}) {
        auto writer = std::make_unique<QProcess>();
        // The copy includes the XDG_CONFIG_HOME that init has set, which leads the writers to this
        // test's folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The prefix keeps the names of the two writers apart, so each missing value can be put
        // down to a lost update.
        env.insert(QString::fromLatin1(WriterEnv), QString::fromLatin1(prefix));
        writer->setProcessEnvironment(env);
        // Lets a writer's warning appear in the output of the test.
        writer->setProcessChannelMode(QProcess::ForwardedChannels);
        // Starts this same program without arguments and does not wait for it, so that both
        // writers run at the same time.
        writer->start(QCoreApplication::applicationFilePath(), {});
        writers.push_back(std::move(writer));
    }
    for (const auto& writer : writers) {
        // Up to two minutes for each writer, since all 300 writes go through one file.
        QVERIFY(writer->waitForFinished(120000));
        QCOMPARE(writer->exitCode(), 0);
    }
    TMyRegistry store;
    // Collects the missing names instead of stopping at the first, so a failure shows how many
    // values were lost and whose.
    QStringList lost;
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < Count; ++i) {
            const QString name = QString::fromLatin1(prefix) + QString::number(i);
            if (store.ReadValue(name) != QString::number(i))
                lost.append(name);
        }
    }
    QCOMPARE(lost, QStringList{});
    // The value from before the writers started has to survive all their rewrites.
    QCOMPARE(store.ReadValue(QStringLiteral("Quelle")), QStringLiteral("/q"));
    // No lock file may remain once both programs have ended.
    QVERIFY(!QFile::exists(configFile() + QStringLiteral(".lock")));
}

#endif

// Written out instead of using Qt's macro because the program has two roles, and the role has to
// be known before any test runs.
int main(int argc, char* argv[])
{
#ifndef Q_OS_WIN
    // With the variable set, this process only writes its values and ends. If it ran the tests
    // instead, it would start further writers itself.
    if (const QByteArray prefix = qgetenv(WriterEnv); !prefix.isEmpty()) {
        QCoreApplication app(argc, argv);
        return writeAsSecondProgram(prefix);
    }
#endif
    QCoreApplication app(argc, argv);
    TestSettingsStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_settings_store.moc"
