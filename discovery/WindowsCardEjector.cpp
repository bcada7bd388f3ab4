#include "discovery/WindowsCardEjector.h"

#include <QThread>
#include <memory>
#include <optional>
#include <vector>
// clang-format off
#include <windows.h>
#include <winioctl.h>
#include <setupapi.h>
#include <cfgmgr32.h>
// clang-format on

namespace {

QString systemText(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("das Laufwerk wird noch benutzt");
    case ERROR_NOT_READY:
        return QStringLiteral("keine Karte im Laufwerk");
    default:
        break;
    }
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString reason = length ? QString::fromWCharArray(text, int(length)).trimmed()
                            : QStringLiteral("Systemfehler %1").arg(error);
    if (text)
        ::LocalFree(text);
    return reason;
}

bool control(HANDLE volume, DWORD code, void* in = nullptr, DWORD inSize = 0)
{
    DWORD returned = 0;
    return ::DeviceIoControl(volume, code, in, inSize, nullptr, 0, &returned, nullptr);
}

const QString NoEject = QStringLiteral("das Kartenfach kann die Karte nicht auswerfen");

// GUID_DEVINTERFACE_DISK, spelled out so that no library must define it.
constexpr GUID DiskInterface = {0x53f56307, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};

std::optional<STORAGE_DEVICE_NUMBER> deviceNumber(HANDLE device)
{
    STORAGE_DEVICE_NUMBER number = {};
    DWORD returned = 0;
    if (!::DeviceIoControl(device, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                           &returned, nullptr))
        return std::nullopt;
    return number;
}

// The device instance of the disk with this number; 0 when there is none.
DEVINST diskInstance(const STORAGE_DEVICE_NUMBER& wanted)
{
    const HDEVINFO disks =
        ::SetupDiGetClassDevsW(&DiskInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (disks == INVALID_HANDLE_VALUE)
        return 0;
    const auto destroyList = std::unique_ptr<void, decltype(&::SetupDiDestroyDeviceInfoList)>(
        disks, &::SetupDiDestroyDeviceInfoList);
    for (DWORD i = 0;; ++i) {
        SP_DEVICE_INTERFACE_DATA disk = {};
        disk.cbSize = sizeof disk;
        if (!::SetupDiEnumDeviceInterfaces(disks, nullptr, &DiskInterface, i, &disk))
            return 0;
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailW(disks, &disk, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            continue;
        std::vector<DWORD> buffer(size / sizeof(DWORD) + 1);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA info = {};
        info.cbSize = sizeof info;
        if (!::SetupDiGetDeviceInterfaceDetailW(disks, &disk, detail, size, nullptr, &info))
            continue;
        // No access asked: the number is told to anyone, and nothing is held.
        const HANDLE device = ::CreateFileW(detail->DevicePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE)
            continue;
        const std::optional<STORAGE_DEVICE_NUMBER> number = deviceNumber(device);
        ::CloseHandle(device);
        if (number && number->DeviceType == wanted.DeviceType && number->DeviceNumber == wanted.DeviceNumber)
            return info.DevInst;
    }
}

bool isRemovable(DEVINST node)
{
    ULONG status = 0;
    ULONG problem = 0;
    return ::CM_Get_DevNode_Status(&status, &problem, node, 0) == CR_SUCCESS && (status & DN_REMOVABLE);
}

bool isOnlyChild(DEVINST node, DEVINST parent)
{
    DEVINST first = 0;
    DEVINST next = 0;
    return ::CM_Get_Child(&first, parent, 0) == CR_SUCCESS && first == node &&
           ::CM_Get_Sibling(&next, first, 0) != CR_SUCCESS;
}

QString vetoText(PNP_VETO_TYPE veto)
{
    switch (veto) {
    case PNP_VetoOutstandingOpen:
    case PNP_VetoNonDisableable:
    case PNP_VetoWindowsApp:
    case PNP_VetoWindowsService:
        return QStringLiteral("das Laufwerk wird noch benutzt");
    default:
        return QStringLiteral("Windows verweigert das Auswerfen (Grund %1)").arg(int(veto));
    }
}

// Takes the card's own device out of the system, as "Hardware sicher
// entfernen" does: the disk where it can be taken out by itself, else the
// device it hangs on where that holds nothing else. A reader with other slots
// is never taken out: the next card in it must be seen.
QString ejectDiskDevice(const STORAGE_DEVICE_NUMBER& number)
{
    const DEVINST disk = diskInstance(number);
    if (!disk)
        return NoEject;
    DEVINST target = 0;
    DEVINST parent = 0;
    if (isRemovable(disk))
        target = disk;
    else if (::CM_Get_Parent(&parent, disk, 0) == CR_SUCCESS && isRemovable(parent) &&
             isOnlyChild(disk, parent))
        target = parent;
    if (!target)
        return NoEject;
    PNP_VETO_TYPE veto = PNP_VetoTypeUnknown;
    CONFIGRET result = CR_SUCCESS;
    // A virus scanner or an Explorer window lets go of the disk a moment later.
    for (int attempt = 0; attempt < 5; ++attempt) {
        veto = PNP_VetoTypeUnknown;
        wchar_t vetoName[MAX_PATH] = {};
        result = ::CM_Request_Device_EjectW(target, &veto, vetoName, MAX_PATH, 0);
        if (result == CR_SUCCESS && veto == PNP_VetoTypeUnknown)
            return {};
        ::Sleep(300);
    }
    return veto != PNP_VetoTypeUnknown
               ? vetoText(veto)
               : QStringLiteral("Windows verweigert das Auswerfen (Fehler %1)").arg(result);
}

} // namespace

QString WindowsCardEjector::ejectVolume(const QString& root)
{
    if (root.size() < 2 || root.at(1) != u':')
        return QStringLiteral("kein Laufwerksbuchstabe: %1").arg(root);
    const QString device = QStringLiteral("\\\\.\\") + root.left(2);
    const HANDLE volume =
        ::CreateFileW(reinterpret_cast<const wchar_t*>(device.utf16()), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE)
        return systemText(::GetLastError());
    auto closeVolume = std::unique_ptr<void, decltype(&::CloseHandle)>(volume, &::CloseHandle);

    // Explorer windows and virus scanners let go of a volume a moment later.
    bool locked = false;
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 20 && !locked; ++attempt) {
        locked = control(volume, FSCTL_LOCK_VOLUME);
        if (!locked) {
            error = ::GetLastError();
            ::Sleep(100);
        }
    }
    if (!locked)
        return systemText(error);
    if (!control(volume, FSCTL_DISMOUNT_VOLUME))
        return systemText(::GetLastError());
    PREVENT_MEDIA_REMOVAL allow = {};
    allow.PreventMediaRemoval = FALSE;
    control(volume, IOCTL_STORAGE_MEDIA_REMOVAL, &allow, sizeof allow);
    if (control(volume, IOCTL_STORAGE_EJECT_MEDIA))
        return {};
    error = ::GetLastError();
    if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION)
        return systemText(error);
    // A slot without an eject: once the handle is closed, the next access
    // mounts the card again. Its device is taken out instead, which is not
    // let go while a handle of the volume is open.
    closeVolume.reset();
    return ejectDevice(root);
}

QString WindowsCardEjector::ejectDevice(const QString& root)
{
    if (root.size() < 2 || root.at(1) != u':')
        return QStringLiteral("kein Laufwerksbuchstabe: %1").arg(root);
    // No access asked: the number is told to anyone, and nothing is held.
    const QString device = QStringLiteral("\\\\.\\") + root.left(2);
    const HANDLE volume =
        ::CreateFileW(reinterpret_cast<const wchar_t*>(device.utf16()), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE)
        return systemText(::GetLastError());
    const std::optional<STORAGE_DEVICE_NUMBER> number = deviceNumber(volume);
    ::CloseHandle(volume);
    if (!number)
        return NoEject;
    return ejectDiskDevice(*number);
}

void WindowsCardEjector::eject(const QString& root)
{
    auto reason = std::make_shared<QString>();
    QThread* worker = QThread::create([root, reason] { *reason = ejectVolume(root); });
    connect(worker, &QThread::finished, this, [this, worker, root, reason] {
        worker->deleteLater();
        Q_EMIT finished(root, *reason);
    });
    worker->start();
}
