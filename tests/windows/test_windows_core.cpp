#include "discovery/UDrive.h"
#include "discovery/UGetFiles.h"
#include "platform/TStrings.h"
#include "settings/URegistry.h"
#include "transfer/PlainFileOperation.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferReport.h"
#include "transfer/UFileCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <windows.h>

namespace {

const QString NotOnWindows =
    QStringLiteral("Übertragen ist in dieser Version unter Windows noch nicht möglich.");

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
    QStringList relative;
    for (const QString& path : list.items())
        relative.append(path.mid(root.size() + 1));
    return relative;
}

} // namespace

class TestWindowsCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchWalksTheCard();
    void searchSkipsMarkedFolders();
    void searchOfMissingFolderFindsNothing();
    void driveIsRemovable();
    void settingsRoundTrip();
    void transferRefusesEveryFile_data();
    void transferRefusesEveryFile();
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

    QCOMPARE(search(root, "JPG, MOV"),
             QStringList({"DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/img_0002.jpg",
                          QStringLiteral("DCIM/Ärger/Straße €.JPG"), "DCIM/100CANON/MVI_0003.MOV"}));
    // Every path found opens again, letters outside ASCII included.
    for (const QString& path : search(root, "JPG"))
        QVERIFY2(QFile::exists(root + u'/' + path), qPrintable(path));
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

    QCOMPARE(search(root, "JPG"), QStringList({"DCIM/IMG_0001.JPG"}));
}

void TestWindowsCore::searchOfMissingFolderFindsNothing()
{
    QTemporaryDir dir;
    QCOMPARE(search(dir.path() + "/fehlt", "JPG"), QStringList());
}

void TestWindowsCore::driveIsRemovable()
{
    // Only a removable drive is ever offered; a machine without one gives none.
    TGetUSBDrive drive;
    const QString found = drive.FindUSBDrive();
    if (!found.isEmpty()) {
        QCOMPARE(found.size(), 3);
        QCOMPARE(::GetDriveTypeW(reinterpret_cast<const wchar_t*>(found.utf16())), UINT(DRIVE_REMOVABLE));
    }
    QVERIFY(::GetDriveTypeW(L"C:\\") != DRIVE_REMOVABLE || !found.isEmpty());
}

void TestWindowsCore::settingsRoundTrip()
{
    // Test mode keeps the user's own settings out of reach.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("Ordavo"));
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir(home + QStringLiteral("/Tamsel")).removeRecursively();

    TMyRegistry store;
    QCOMPARE(store.fileName(), home + QStringLiteral("/Tamsel/Ordavo.conf"));
    QCOMPARE(store.ReadValue(QStringLiteral("Ziel")), QString());
    QVERIFY(!QFile::exists(store.fileName()));
    const QString text = QStringLiteral("D:\\Fotos\\Größe; \"Urlaub\", 2024");
    store.WriteValue(QStringLiteral("Ziel"), text);
    QVERIFY(QFile::exists(store.fileName()));
    QCOMPARE(TMyRegistry().ReadValue(QStringLiteral("Ziel")), text);
    QDir(home + QStringLiteral("/Tamsel")).removeRecursively();
}

void TestWindowsCore::transferRefusesEveryFile_data()
{
    QTest::addColumn<bool>("move");
    QTest::addRow("copy") << false;
    QTest::addRow("move") << true;
}

// No transfer is built for Windows yet: nothing may be written or removed,
// and every file must say so instead of counting as transferred.
void TestWindowsCore::transferRefusesEveryFile()
{
    QFETCH(bool, move);
    QTemporaryDir dir;
    const QString a = dir.path() + "/card/A.JPG";
    const QString b = dir.path() + "/card/B.JPG";
    makeFile(a);
    makeFile(b);
    const QString target = dir.path() + "/archiv/2024-05-01/";

    TransferEngine engine(move ? TransferEngine::Mode::Move : TransferEngine::Mode::Copy, {a, b}, target);
    const TransferResult result = engine.run();
    QCOMPARE(result.transferred, 0);
    QCOMPARE(result.failures.size(), 2);
    for (const TransferFailure& failure : result.failures)
        QCOMPARE(failure.problem, TransferProblem::NotSupported);
    const TransferReport::Message message = TransferReport::failureMessage(result.failures, move);
    QVERIFY(message.text.startsWith(move ? "2 Dateien wurden nicht verschoben:"
                                         : "2 Dateien wurden nicht kopiert:"));
    QVERIFY(message.text.contains(a + QStringLiteral(": ") + NotOnWindows));

    TFileCopy copy;
    copy.DeleteOriginals = move;
    copy.AddFile(a);
    copy.AddFile(b);
    copy.SetTargetDir(target);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(NotOnWindows)));
    copy.Execute();

    QVERIFY(QFile::exists(a));
    QVERIFY(QFile::exists(b));
    QVERIFY(!QFileInfo::exists(target + "A.JPG"));
    QVERIFY(!QFileInfo::exists(target + "B.JPG"));
}

QTEST_GUILESS_MAIN(TestWindowsCore)
#include "test_windows_core.moc"
