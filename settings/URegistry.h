#pragma once

#include <QString>

// Named text values of the program, kept per user in one file:
// $XDG_CONFIG_HOME/Tamsel/<title>.conf (~/.config when unset), in QSettings'
// INI format. The last segment is the application's name, trimmed, taken once
// at construction. No other file is read: neither the organisation-wide
// Tamsel.conf nor the system's configuration folders.
class TMyRegistry
{
public:
    TMyRegistry();
    ~TMyRegistry();
    TMyRegistry(const TMyRegistry&) = delete;
    TMyRegistry& operator=(const TMyRegistry&) = delete;

    // The stored text, cut at its first NUL, or empty text when the file or
    // the value is missing. Never creates anything. A hand-edited text with an
    // unquoted comma is the text as written. Throws ERegistryException when
    // the file marks the value as another type (@ByteArray(...), @Variant(...)).
    QString ReadValue(const QString& name);

    // Stores the text, creating the folder and the file when missing; the
    // other lines of the file stay as they are. Throws ERegistryException
    // exactly when this write did not reach the file.
    void WriteValue(const QString& name, const QString& value);

    // The one file the values live in.
    QString fileName() const;

private:
    QString FAppName;
};
