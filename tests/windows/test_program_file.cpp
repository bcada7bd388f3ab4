// What Explorer shows of ordavo.exe: its version record and its icon, read
// through the same calls Windows uses from the built program file.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <vector>
#include <windows.h>

namespace {

// ORDAVO_PROGRAM_FROM_TEST must be a string literal, since it is joined to "/" at compile time; it
// leads from the test's own folder to the program, so the working directory plays no part.
QString programFile()
{
    return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/" ORDAVO_PROGRAM_FROM_TEST))
        .absoluteFilePath();
}

// Borrows the text's own buffer and copies nothing: the pointer holds only while the QString lives
// unchanged. A temporary passed in lives until the end of the full expression, enough for one
// call.
const wchar_t* wide(const QString& text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// The whole version record of the program file; empty when it has none.
std::vector<char> versionRecord()
{
    // Kept in a variable because the size query and the read both borrow its buffer.
    const QString path = QDir::toNativeSeparators(programFile());
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(wide(path), &ignored);
    std::vector<char> record(size);
    // A size of 0 already means failure, so the read is not tried; a failed read clears the
    // zero-filled buffer, so callers need only test for empty.
    if (size == 0 || !::GetFileVersionInfoW(wide(path), 0, size, record.data()))
        record.clear();
    return record;
}

} // namespace

// Qt Test runs the private slots in the order declared here, and versionStrings once for each row
// of versionStrings_data.
class TestProgramFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versionStrings_data();
    void versionStrings();
    void versionFixedPart();
    void iconHasEverySize();
};

void TestProgramFile::initTestCase()
{
    // A failure here keeps Qt Test from running the other tests, so a missing program is reported
    // once, with its path.
    QVERIFY2(QFileInfo::exists(programFile()), qPrintable(programFile()));
}

void TestProgramFile::versionStrings_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("value");
    const QString version = QStringLiteral(ORDAVO_VERSION);
    QTest::addRow("company") << "CompanyName"
                             << "Tamsel";
    QTest::addRow("description") << "FileDescription"
                                 << "Ordavo";
    QTest::addRow("file version") << "FileVersion" << version;
    QTest::addRow("internal name") << "InternalName"
                                   << "Ordavo";
    QTest::addRow("trademarks") << "LegalTrademarks"
                                << "";
    QTest::addRow("original name") << "OriginalFilename"
                                   << "Ordavo";
    QTest::addRow("product") << "ProductName"
                             << "Ordavo";
    QTest::addRow("product version") << "ProductVersion" << version;
    QTest::addRow("comments") << "Comments"
                              << "";
}

void TestProgramFile::versionStrings()
{
    QFETCH(QString, entry);
    QFETCH(QString, value);
    // VerQueryValueW hands out pointers into this buffer, so it must outlive translations and
    // text.
    std::vector<char> record = versionRecord();
    QVERIFY(!record.empty());

    // One string table, German (0x0407) in code page 1252.
    struct Translation
    {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    QVERIFY(::VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translations), &length));
    // One language and code page pair is 4 bytes; a second pair would make the length 8 and fail
    // here.
    QCOMPARE(length, UINT(sizeof(Translation)));
    QCOMPARE(translations[0].language, WORD(0x0407));
    QCOMPARE(translations[0].codePage, WORD(1252));

    // An empty entry is there all the same: the look-up finds it.
    wchar_t* text = nullptr;
    // The table's name is the pair checked above in hexadecimal: 0407 for the language, 04E4 for
    // 1252.
    const QString key = QStringLiteral("\\StringFileInfo\\040704E4\\") + entry;
    QVERIFY2(::VerQueryValueW(record.data(), wide(key), reinterpret_cast<void**>(&text), &length),
             qPrintable(entry + QStringLiteral(" missing")));
    QCOMPARE(QString::fromWCharArray(text), value);
}

void TestProgramFile::versionFixedPart()
{
    std::vector<char> record = versionRecord();
    QVERIFY(!record.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    QVERIFY(::VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    QCOMPARE(fixed->dwSignature, DWORD(0xFEEF04BD));
    const QStringList parts = QStringLiteral(ORDAVO_VERSION).split(u'.');
    QCOMPARE(parts.size(), 4);
    const DWORD high = parts[0].toUInt() << 16 | parts[1].toUInt();
    const DWORD low = parts[2].toUInt() << 16 | parts[3].toUInt();
    QCOMPARE(fixed->dwFileVersionMS, high);
    QCOMPARE(fixed->dwFileVersionLS, low);
    QCOMPARE(fixed->dwProductVersionMS, high);
    QCOMPARE(fixed->dwProductVersionLS, low);
    QCOMPARE(fixed->dwFileType, DWORD(VFT_APP));
}

void TestProgramFile::iconHasEverySize()
{
    // Mapped as data for its resources; none of the program's code runs.
    const HMODULE module = ::LoadLibraryExW(wide(QDir::toNativeSeparators(programFile())), nullptr,
                                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY(module);
    // The checks below return from the function when they fail, so the guard does the unloading.
    // group points into the module and is valid until then.
    const auto unload = qScopeGuard([module] { ::FreeLibrary(module); });
    const HRSRC found = ::FindResourceW(module, L"MAINICON", RT_GROUP_ICON);
    QVERIFY2(found, "no icon resource MAINICON");
    const auto* group = static_cast<const BYTE*>(::LockResource(::LoadResource(module, found)));
    QVERIFY(group);

    // The icon directory: reserved, type, count, then 14 bytes per image,
    // the first its width (0 for 256).
    WORD count = 0;
    std::memcpy(&count, group + 4, sizeof count);
    QList<int> widths;
    for (WORD i = 0; i < count; ++i) {
        // Entries start at byte 6: the first width is at 6, the second at 20.
        const int width = group[6 + 14 * i];
        widths.append(width == 0 ? 256 : width);
    }
    // The order of images in the file does not matter, but a missing, extra or repeated size
    // fails.
    std::sort(widths.begin(), widths.end());
    QCOMPARE(widths, (QList<int>{16, 24, 32, 48, 64, 256}));
}

// Creates the QCoreApplication that applicationDirPath needs, without a GUI.
QTEST_GUILESS_MAIN(TestProgramFile)
#include "test_program_file.moc"
