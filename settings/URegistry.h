#pragma once

#include <QString>

#include <memory>

class QSettings;

// Named text values of the program, kept per user: on Linux in
// $XDG_CONFIG_HOME/Tamsel/<title>.conf, on Windows under
// HKEY_CURRENT_USER\Software\Tamsel\<title>. The last segment is the
// application's name, trimmed, taken once at construction.
class TMyRegistry
{
public:
    TMyRegistry();
    ~TMyRegistry();
    TMyRegistry(const TMyRegistry&) = delete;
    TMyRegistry& operator=(const TMyRegistry&) = delete;

    // The stored text, or empty text when the key or the value is missing.
    // Never creates anything. Throws ERegistryException when the stored value
    // is not a text.
    QString ReadValue(const QString& name);

    // Stores the text, creating the key when missing. Throws
    // ERegistryException when the system refuses the write.
    void WriteValue(const QString& name, const QString& value);

private:
    bool keyExists() const;

    std::unique_ptr<QSettings> FRegistry;
    QString FAppName;
};
