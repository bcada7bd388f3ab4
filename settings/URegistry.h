#pragma once

#include <QString>

// Named text values of the program, kept per user. The last segment of where
// they live is the application's name, trimmed, taken once at construction.
//
// Linux: one file, $XDG_CONFIG_HOME/Tamsel/<title>.conf (~/.config when
// unset), in QSettings' INI format. No other file is read: neither the
// organisation-wide Tamsel.conf nor the system's configuration folders.
//
// Windows: the registry key HKEY_CURRENT_USER\SOFTWARE\Tamsel\<title>, one
// REG_SZ value per name (see URegistryWin.cpp).
class TMyRegistry
{
public:
    TMyRegistry();
    ~TMyRegistry();
    TMyRegistry(const TMyRegistry&) = delete;
    TMyRegistry& operator=(const TMyRegistry&) = delete;

    // The stored text, cut at its first NUL, or empty text when the file (the
    // key) or the value is missing. Never creates anything. A hand-edited text
    // with an unquoted comma is the text as written. Throws ERegistryException
    // when the file marks the value as another type (@ByteArray(...),
    // @Variant(...)), or when the registry value is neither REG_SZ nor
    // REG_EXPAND_SZ (read unexpanded).
    QString ReadValue(const QString& name);

    // Stores the text, creating the folder and the file (the key) when
    // missing; the other lines of the file stay as they are. Throws
    // ERegistryException exactly when this write did not reach the file (the
    // registry).
    void WriteValue(const QString& name, const QString& value);

    // Where the values live: the file on Linux, the full key path
    // (HKEY_CURRENT_USER\SOFTWARE\Tamsel\<title>) on Windows.
    QString fileName() const;

private:
    QString FAppName;
};
