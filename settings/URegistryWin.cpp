#include "platform/SysUtils.h"
#include "settings/ERegistryException.h"
#include "settings/URegistry.h"

#include <QCoreApplication>
#include <limits>
#include <vector>
#include <windows.h>

// The Win32 registry calls are used directly: QSettings cannot tell a text
// value from one of another type, and would convert a number silently.

namespace {

const QString KeyAboveTitle = QStringLiteral("SOFTWARE\\Tamsel\\");

// Owns one open key; closing it when the call is done.
class RegistryKey
{
public:
    RegistryKey() = default;
    ~RegistryKey()
    {
        if (m_key)
            ::RegCloseKey(m_key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY get() const { return m_key; }
    PHKEY out() { return &m_key; }

private:
    HKEY m_key = nullptr;
};

const wchar_t* wide(const QString& text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

ERegistryException writeRefused(const QString& name)
{
    return ERegistryException(QStringLiteral("Fehler beim Setzen der Daten für '%1'").arg(name));
}

ERegistryException wrongType(const QString& name)
{
    return ERegistryException(QStringLiteral("Ungültiger Datentyp für '%1'").arg(name));
}

bool isText(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

} // namespace

TMyRegistry::TMyRegistry() : FAppName(SysUtils::trim(QCoreApplication::applicationName())) {}

TMyRegistry::~TMyRegistry() = default;

QString TMyRegistry::fileName() const
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + KeyAboveTitle + FAppName;
}

QString TMyRegistry::ReadValue(const QString& name)
{
    // Opened for reading only: reading never creates the key, and a key the
    // user may not write to still gives its values.
    RegistryKey key;
    const QString path = KeyAboveTitle + FAppName;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, wide(path), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS)
        return {};

    DWORD type = REG_NONE;
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), wide(name), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return {};
    if (!isText(type))
        throw wrongType(name);

    // The value may grow between asking its size and reading it.
    std::vector<wchar_t> data;
    LSTATUS status = ERROR_MORE_DATA;
    while (status == ERROR_MORE_DATA) {
        data.assign(size / sizeof(wchar_t) + 1, L'\0');
        size = DWORD(data.size() * sizeof(wchar_t));
        status = ::RegQueryValueExW(key.get(), wide(name), nullptr, &type,
                                    reinterpret_cast<BYTE*>(data.data()), &size);
    }
    if (status != ERROR_SUCCESS)
        return {};
    if (!isText(type))
        throw wrongType(name);

    // The stored data need not end in NUL; it is read no further than its size
    // and ends at its first NUL.
    QString text = QString::fromWCharArray(data.data(), qsizetype(size / sizeof(wchar_t)));
    if (const qsizetype nul = text.indexOf(QChar::Null); nul >= 0)
        text.truncate(nul);
    return text;
}

void TMyRegistry::WriteValue(const QString& name, const QString& value)
{
    RegistryKey key;
    const QString path = KeyAboveTitle + FAppName;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, wide(path), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                          nullptr, key.out(), nullptr) != ERROR_SUCCESS)
        throw writeRefused(name);

    // UTF-16 with its terminating NUL: an empty text is the terminator alone.
    const qsizetype bytes = (value.size() + 1) * qsizetype(sizeof(wchar_t));
    if (bytes > qsizetype(std::numeric_limits<DWORD>::max()))
        throw writeRefused(name);
    if (::RegSetValueExW(key.get(), wide(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.utf16()),
                         DWORD(bytes)) != ERROR_SUCCESS)
        throw writeRefused(name);
}
