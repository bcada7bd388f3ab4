#include "discovery/DriveWatcher.h"
#include "discovery/UDrive.h"
#include "discovery/UGetFiles.h"
#include "discovery/WindowsCardEjector.h"
#include "platform/SysUtils.h"
#include "platform/TStrings.h"
#include "settings/URegistry.h"
#include "transfer/UFileCopy.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <string>
// clang-format off
#include <windows.h>
#include <dbt.h>
#include <winioctl.h>
// clang-format on

namespace {

void makeFile(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("photo");
}

void mark(const QString& path, DWORD attributes)
{
    QVERIFY(::SetFileAttributesW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                                 attributes));
}

QStringList search(const QString& root, const QString& extensions)
{
    TStringList list;
    TGetFiles files;
    files.FileList = &list;
    files.SourceDir = root;
    files.SetExtensions(extensions);
    files.Execute();
    // Found paths are the root as given, a backslash and the rest.
    const QString prefix = SysUtils::includeTrailingPathDelimiter(root);
    QStringList relative;
    for (const QString& path : list.items()) {
        if (!path.startsWith(prefix))
            return {QStringLiteral("not below the root: ") + path};
        relative.append(path.mid(prefix.size()));
    }
    return relative;
}

// wine's own function, present only under wine: the Unix path of a Windows
// path. Null when this is not wine.
using UnixFileName = char*(__cdecl*)(const wchar_t*);
UnixFileName wineUnixFileName()
{
    return reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

std::wstring driveRoot(wchar_t letter)
{
    return {letter, L':', L'\\'};
}

bool registryKeyExists(const wchar_t* path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// Drive letters made through wine's mount manager, as winecfg makes them: a
// link <letter>: in the prefix's dosdevices folder to a Unix folder, and the
// drive's type ("floppy", "cdrom", "hd", "network") in
// HKEY_LOCAL_MACHINE\Software\Wine\Drives. GetDriveTypeW answers from these at
// once. Every letter made is removed again when this goes.
class WineDrives
{
public:
    WineDrives() = default;
    WineDrives(const WineDrives&) = delete;
    WineDrives& operator=(const WineDrives&) = delete;
    ~WineDrives()
    {
        for (const wchar_t letter : m_letters)
            send(letter, DRIVE_NO_ROOT_DIR, {});
    }

    void define(wchar_t letter, UINT type, const QString& folder)
    {
        char* unixPath =
            wineUnixFileName()(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(folder).utf16()));
        QVERIFY(unixPath);
        const QByteArray path(unixPath);
        ::HeapFree(::GetProcessHeap(), 0, unixPath);
        m_letters.append(letter);
        QVERIFY2(send(letter, type, path), "wine's mount manager refused the drive letter");
    }

private:
    // wine's struct mountmgr_unix_drive and IOCTL_MOUNTMGR_DEFINE_UNIX_DRIVE
    // (include/ddk/mountmgr.h of wine 8).
    struct UnixDrive
    {
        ULONG size;
        ULONG type;
        ULONG fsType;
        DWORD serial;
        ULONGLONG unixDev;
        WCHAR letter;
        USHORT mountPointOffset;
        USHORT deviceOffset;
        USHORT labelOffset;
    };
    static constexpr DWORD DefineUnixDrive =
        CTL_CODE(ULONG('m'), 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

    static bool send(wchar_t letter, UINT type, const QByteArray& unixPath)
    {
        const HANDLE manager =
            ::CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (manager == INVALID_HANDLE_VALUE)
            return false;
        // The Unix path follows the struct, NUL-terminated; none removes the letter.
        QByteArray request(sizeof(UnixDrive), '\0');
        if (!unixPath.isEmpty())
            request += unixPath + '\0';
        UnixDrive drive = {};
        drive.size = ULONG(request.size());
        drive.type = type;
        drive.letter = WCHAR(::towlower(letter));
        drive.mountPointOffset = unixPath.isEmpty() ? 0 : USHORT(sizeof(UnixDrive));
        std::memcpy(request.data(), &drive, sizeof drive);
        DWORD returned = 0;
        const bool ok = ::DeviceIoControl(manager, DefineUnixDrive, request.data(), DWORD(request.size()),
                                          nullptr, 0, &returned, nullptr);
        ::CloseHandle(manager);
        return ok;
    }

    QList<wchar_t> m_letters;
};

} // namespace

class TestWindowsCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchWalksTheCard();
    void searchSkipsMarkedFolders();
    void searchOfMissingFolderFindsNothing();
    void searchEntersLinkedFoldersOnce();
    void firstRemovableDrive_data();
    void firstRemovableDrive();
    void volumeMessages();
    void ejectThatCannotBeDoneIsTold();
    void settingsRoundTrip();
    void pathRules_data();
    void pathRules();
    void transferWithBackslashPaths_data();
    void transferWithBackslashPaths();
};

void TestWindowsCore::searchWalksTheCard()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    makeFile(root + "/DCIM/100CANON/IMG_0001.JPG");
    makeFile(root + "/DCIM/100CANON/img_0002.jpg");
    makeFile(root + "/DCIM/100CANON/MVI_0003.MOV");
    makeFile(root + QStringLiteral("/DCIM/Ärger/Straße €.JPG"));
    makeFile(root + "/readme.txt");

    const QStringList expected = {"DCIM\\100CANON\\IMG_0001.JPG", "DCIM\\100CANON\\img_0002.jpg",
                                  QStringLiteral("DCIM\\Ärger\\Straße €.JPG"),
                                  "DCIM\\100CANON\\MVI_0003.MOV"};
    const QString backslashed = QDir::toNativeSeparators(root);
    QCOMPARE(search(backslashed, "JPG, MOV"), expected);
    // With or without its final backslash, the folder gives the same paths.
    QCOMPARE(search(backslashed + u'\\', "JPG, MOV"), expected);
    // Every path found opens again, letters outside ASCII included.
    for (const QString& path : search(backslashed, "JPG"))
        QVERIFY2(QFile::exists(backslashed + u'\\' + path), qPrintable(path));
}

void TestWindowsCore::searchSkipsMarkedFolders()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    makeFile(root + "/DCIM/IMG_0001.JPG");
    makeFile(root + "/System Volume Information/IMG_0002.JPG");
    makeFile(root + "/Versteckt/IMG_0003.JPG");
    makeFile(root + "/.trash/IMG_0004.JPG");
    mark(root + "/System Volume Information", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM);
    mark(root + "/Versteckt", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);

    QCOMPARE(search(QDir::toNativeSeparators(root), "JPG"), QStringList({"DCIM\\IMG_0001.JPG"}));
}

void TestWindowsCore::searchOfMissingFolderFindsNothing()
{
    QTemporaryDir dir;
    QCOMPARE(search(dir.path() + "/fehlt", "JPG"), QStringList());
}

void TestWindowsCore::firstRemovableDrive_data()
{
    // Each drive: its letter and what it is. "card reader" is a removable
    // drive whose folder does not exist: a slot without a card.
    QTest::addColumn<QStringList>("drives");
    QTest::addColumn<QString>("found");
    QTest::addRow("one removable drive") << QStringList{"E removable"} << "E:\\";
    QTest::addRow("only fixed, optical and network drives")
        << QStringList{"D cdrom", "E fixed", "F network"} << QString();
    QTest::addRow("F and E removable: E first") << QStringList{"F removable", "E removable"} << "E:\\";
    QTest::addRow("removable behind the others")
        << QStringList{"D cdrom", "E fixed", "F network", "Y removable"} << "Y:\\";
    QTest::addRow("A and B never asked") << QStringList{"A removable", "B removable"} << QString();
    QTest::addRow("A and B passed over")
        << QStringList{"A removable", "B removable", "M removable"} << "M:\\";
    QTest::addRow("card reader without a card passed over")
        << QStringList{"E card reader", "F card reader", "G removable"} << "G:\\";
    QTest::addRow("only card readers without a card") << QStringList{"E card reader"} << QString();
}

void TestWindowsCore::firstRemovableDrive()
{
    QFETCH(QStringList, drives);
    QFETCH(QString, found);
    if (!wineUnixFileName())
        QSKIP("Drive letters are made through wine's mount manager; this is not wine");
    for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
        if (::GetDriveTypeW(driveRoot(letter).c_str()) == DRIVE_REMOVABLE)
            QSKIP("This wine prefix has a removable drive of its own");
    }

    QTemporaryDir dir;
    TGetUSBDrive drive;
    {
        WineDrives letters;
        for (const QString& entry : drives) {
            const wchar_t letter = wchar_t(entry.at(0).unicode());
            const QString kind = entry.mid(2);
            QCOMPARE(::GetDriveTypeW(driveRoot(letter).c_str()), UINT(DRIVE_NO_ROOT_DIR));
            const QString folder = dir.path() + u'/' + entry.at(0);
            if (kind != QStringLiteral("card reader"))
                QVERIFY(QDir().mkpath(folder));
            const UINT type = kind == QStringLiteral("cdrom")     ? DRIVE_CDROM
                              : kind == QStringLiteral("fixed")   ? DRIVE_FIXED
                              : kind == QStringLiteral("network") ? DRIVE_REMOTE
                                                                  : DRIVE_REMOVABLE;
            letters.define(letter, type, folder);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(::GetDriveTypeW(driveRoot(letter).c_str()), type);
        }
        QCOMPARE(drive.FindUSBDrive(), found);
        // Asked again, the same answer: nothing is kept from the last search.
        QCOMPARE(drive.FindUSBDrive(), found);
    }
    // The drives are gone again, and so is the answer.
    QCOMPARE(drive.FindUSBDrive(), QString());
}

void TestWindowsCore::settingsRoundTrip()
{
    // Runs in the wine prefix of the tests; the program's key is removed
    // before and after.
    QCoreApplication::setApplicationName(QStringLiteral("Ordavo"));
    const wchar_t* const tamsel = L"SOFTWARE\\Tamsel";
    if (!wineUnixFileName() && registryKeyExists(tamsel))
        QSKIP(
            "HKEY_CURRENT_USER\\SOFTWARE\\Tamsel holds this user's own settings; this test runs under wine");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, tamsel);
    const auto removeKey = qScopeGuard([&] { ::RegDeleteTreeW(HKEY_CURRENT_USER, tamsel); });

    TMyRegistry store;
    QCOMPARE(store.fileName(), QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Tamsel\\Ordavo"));
    QCOMPARE(store.ReadValue(QStringLiteral("Ziel")), QString());
    QVERIFY(!registryKeyExists(L"SOFTWARE\\Tamsel\\Ordavo"));
    const QString text = QStringLiteral("D:\\Fotos\\Größe; \"Urlaub\", 2024 日本");
    store.WriteValue(QStringLiteral("Ziel"), text);
    QVERIFY(registryKeyExists(L"SOFTWARE\\Tamsel\\Ordavo"));
    QCOMPARE(TMyRegistry().ReadValue(QStringLiteral("Ziel")), text);
    // The same value as Qt's own registry settings see it.
    const QSettings qt(QStringLiteral("Tamsel"), QStringLiteral("Ordavo"));
    QCOMPARE(qt.value(QStringLiteral("Ziel")), QVariant(text));
}

// A linked folder is entered like any other; one that leads back into the
// walk is not entered again, so the walk ends.
void TestWindowsCore::searchEntersLinkedFoldersOnce()
{
    // Wine makes no linked folders of its own; make test-windows lays out
    // this tree with links of the host beneath C:.
    const QString root = QStringLiteral("C:\\ordavo-links\\card");
    if (!QFileInfo::exists(root))
        QSKIP("the tree with linked folders is laid out by make test-windows");
    QStringList found = search(root, "JPG");
    found.sort();
    QCOMPARE(found, QStringList({"DCIM\\IMG_0001.JPG", "anderswo\\IMG_0002.JPG"}));
}

void TestWindowsCore::pathRules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("withSeparator");
    QTest::addColumn<QString>("fileName");
    QTest::addRow("drive root") << "E:\\"
                                << "E:\\"
                                << "";
    QTest::addRow("drive root, slash") << "E:/"
                                       << "E:/"
                                       << "";
    QTest::addRow("drive") << "E:"
                           << "E:\\"
                           << "E:";
    QTest::addRow("folder") << "D:\\Fotos"
                            << "D:\\Fotos\\"
                            << "Fotos";
    QTest::addRow("file, mixed") << "E:\\DCIM/100CANON\\IMG_0001.JPG"
                                 << "E:\\DCIM/100CANON\\IMG_0001.JPG\\"
                                 << "IMG_0001.JPG";
    QTest::addRow("share") << "\\\\nas\\fotos"
                           << "\\\\nas\\fotos\\"
                           << "fotos";
}

// Paths are built with backslashes; a drive root gets no second one.
void TestWindowsCore::pathRules()
{
    QFETCH(QString, path);
    QFETCH(QString, withSeparator);
    QFETCH(QString, fileName);
    QCOMPARE(SysUtils::includeTrailingPathDelimiter(path), withSeparator);
    QCOMPARE(SysUtils::extractFileName(path), fileName);
}

void TestWindowsCore::transferWithBackslashPaths_data()
{
    QTest::addColumn<bool>("move");
    QTest::addRow("copy") << false;
    QTest::addRow("move") << true;
}

// The job as the window hands it over: backslash paths from the search, the
// archive folder with its trailing backslash, the date folder still missing.
void TestWindowsCore::transferWithBackslashPaths()
{
    QFETCH(bool, move);
    QTemporaryDir dir;
    const QString root = QDir::toNativeSeparators(dir.path());
    makeFile(root + QStringLiteral("\\card\\DCIM\\100CANON\\A.JPG"));
    makeFile(root + QStringLiteral("\\card\\DCIM\\101CANON\\Größe.JPG"));
    TStringList found;
    TGetFiles search;
    search.FileList = &found;
    search.SourceDir = root + QStringLiteral("\\card");
    search.SetExtensions(QStringLiteral("JPG"));
    search.Execute();
    QCOMPARE(found.items().size(), 2);

    TFileCopy job;
    job.DeleteOriginals = move;
    for (const QString& path : found.items())
        job.AddFile(path);
    job.SetTargetDir(root + QStringLiteral("\\Archiv\\2024-05-01"));
    QCOMPARE(job.TargetDir(), root + QStringLiteral("\\Archiv\\2024-05-01\\"));
    job.Execute();

    const QString archive = dir.path() + QStringLiteral("/Archiv/2024-05-01");
    QCOMPARE(QDir(archive).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({"A.JPG", QStringLiteral("Größe.JPG")}));
    for (const QString& path : found.items())
        QCOMPARE(QFile::exists(path), !move);
}

// The system's volume messages, as they reach the application's windows,
// make the drive watcher look again.
void TestWindowsCore::volumeMessages()
{
    if (!wineUnixFileName())
        QSKIP("Drive letters are made through wine's mount manager; this is not wine");
    for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
        if (::GetDriveTypeW(driveRoot(letter).c_str()) == DRIVE_REMOVABLE)
            QSKIP("This wine prefix has a removable drive of its own");
    }
    const auto deliver = [](WPARAM event, DWORD deviceType) {
        DEV_BROADCAST_VOLUME volume = {};
        volume.dbcv_size = sizeof volume;
        volume.dbcv_devicetype = deviceType;
        volume.dbcv_unitmask = 1u << ('E' - 'A');
        MSG msg = {};
        msg.message = WM_DEVICECHANGE;
        msg.wParam = event;
        msg.lParam = LPARAM(&volume);
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg, &result);
    };

    QTemporaryDir dir;
    DriveWatcher watcher;
    QSignalSpy arrived(&watcher, &DriveWatcher::driveArrived);
    QSignalSpy removed(&watcher, &DriveWatcher::driveRemoved);
    {
        WineDrives letters;
        letters.define(L'E', DRIVE_REMOVABLE, dir.path());
        if (QTest::currentTestFailed())
            return;
        // Another kind of device message is not the drive's.
        deliver(DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT);
        QTest::qWait(4 * DriveWatcher::SettleMs);
        QCOMPARE(arrived.count(), 0);
        deliver(DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME);
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 2000);
        QCOMPARE(arrived.first().first().toString(), QStringLiteral("E:\\"));
    }
    deliver(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME);
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 2000);
    QCOMPARE(removed.first().first().toString(), QStringLiteral("E:\\"));
    QCOMPARE(arrived.count(), 1);
}

// A drive whose card cannot be taken out is told as such, never as ejected:
// under wine a drive letter on a folder is neither ejected nor taken out as
// a device, as a card in a built-in slot whose device cannot go alone.
void TestWindowsCore::ejectThatCannotBeDoneIsTold()
{
    if (!wineUnixFileName())
        QSKIP("Drive letters are made through wine's mount manager; this is not wine");
    for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
        if (::GetDriveTypeW(driveRoot(letter).c_str()) == DRIVE_REMOVABLE)
            QSKIP("This wine prefix has a removable drive of its own");
    }
    QTemporaryDir dir;
    makeFile(dir.path() + QStringLiteral("/DCIM/IMG_0001.JPG"));
    WineDrives letters;
    letters.define(L'E', DRIVE_REMOVABLE, dir.path());
    if (QTest::currentTestFailed())
        return;

    WindowsCardEjector ejector;
    QSignalSpy finished(&ejector, &CardEjector::finished);
    ejector.eject(QStringLiteral("E:\\"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(finished.first().at(0).toString(), QStringLiteral("E:\\"));
    const QString reason = finished.first().at(1).toString();
    qInfo("not ejected: %s", qUtf8Printable(reason));
    QVERIFY2(!reason.isEmpty(), "a card still in the system was told as ejected");
    QVERIFY(QFile::exists(QStringLiteral("E:\\DCIM\\IMG_0001.JPG")));
    // The step for a slot without an eject: wine's drive has no device of a
    // card to take out, which is told too.
    const QString device = WindowsCardEjector::ejectDevice(QStringLiteral("E:\\"));
    qInfo("device not taken out: %s", qUtf8Printable(device));
    QVERIFY2(!device.isEmpty(), "a card still in the system was told as taken out");
    QVERIFY(QFile::exists(QStringLiteral("E:\\DCIM\\IMG_0001.JPG")));

    QCOMPARE(WindowsCardEjector::ejectVolume(QStringLiteral("\\\\server\\karte")),
             QStringLiteral("kein Laufwerksbuchstabe: \\\\server\\karte"));
}

QTEST_GUILESS_MAIN(TestWindowsCore)
#include "test_windows_core.moc"
