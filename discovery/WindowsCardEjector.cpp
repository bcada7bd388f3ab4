#include "discovery/WindowsCardEjector.h"

#include <QPointer>
#include <QThread>
#include <memory>
// clang-format off
#include <windows.h>
#include <winioctl.h>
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
    const auto closeVolume = std::unique_ptr<void, decltype(&::CloseHandle)>(volume, &::CloseHandle);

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
    if (!control(volume, IOCTL_STORAGE_EJECT_MEDIA)) {
        error = ::GetLastError();
        // A slot without an eject: dismounted, the card may be taken out.
        if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION)
            return systemText(error);
    }
    return {};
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
