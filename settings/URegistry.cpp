#include "settings/URegistry.h"

#include "platform/SysUtils.h"
#include "settings/ERegistryException.h"
#include "settings/IniText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>

namespace {

const QString OrganisationName = QStringLiteral("Tamsel");

// How long a write waits for another Ordavo's write of the same file.
constexpr int LockWaitMs = 5000;

ERegistryException writeRefused(const QString& name)
{
    return ERegistryException(QStringLiteral("Fehler beim Setzen der Daten für '%1'").arg(name));
}

// The text QSettings finds under name in the file at path, cut at its first
// NUL; nothing when the value is missing. Throws ERegistryException when the
// file marks the value as another type.
std::optional<QString> storedText(const QString& path, const QString& name)
{
    // A fresh QSettings reads the file from disk: no value is served from an
    // earlier read.
    const QSettings settings(path, QSettings::IniFormat);
    if (!settings.contains(name))
        return std::nullopt;
    const QVariant value = settings.value(name);
    QString text;
    switch (value.typeId()) {
    case QMetaType::QString:
        text = value.toString();
        break;
    case QMetaType::QStringList: {
        // The store writes no lists; QSettings splits a hand-edited text at an
        // unquoted comma. Such a value is the text as it stands in the file.
        QFile file(path);
        const std::optional<QByteArray> raw =
            file.open(QIODevice::ReadOnly) ? IniText::rawValue(file.readAll(), IniText::encodedKey(name))
                                           : std::nullopt;
        text = raw ? QString::fromUtf8(*raw) : value.toStringList().join(QStringLiteral(", "));
        break;
    }
    default:
        throw ERegistryException(QStringLiteral("Ungültiger Datentyp für '%1'").arg(name));
    }
    // A text ends at its first NUL, as a registry text does.
    if (const qsizetype nul = text.indexOf(QChar::Null); nul >= 0)
        text.truncate(nul);
    return text;
}

// Whether the reader finds value under name in the file at path.
bool readsBack(const QString& path, const QString& name, const QString& value)
{
    const QString expected = value.left(value.indexOf(QChar::Null));
    try {
        return storedText(path, name) == expected;
    } catch (const ERegistryException&) {
        return false;
    }
}

// Whether the reader finds value under name in this file content. Checked on
// a copy in a folder of its own: QSettings keeps what it read of a file and
// may serve that again when the file's size and time have not changed.
std::optional<bool> contentReadsBack(const QByteArray& content, const QString& name, const QString& value)
{
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        return std::nullopt;
    const QString path = scratch.filePath(QStringLiteral("check.conf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush())
        return std::nullopt;
    file.close();
    return readsBack(path, name, value);
}

} // namespace

TMyRegistry::TMyRegistry() : FAppName(SysUtils::trim(QCoreApplication::applicationName())) {}

TMyRegistry::~TMyRegistry() = default;

QString TMyRegistry::fileName() const
{
    // An explicit file: QSettings' own lookup by organisation and application
    // also falls back to Tamsel.conf and the XDG system folders.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + OrganisationName +
           u'/' + FAppName + QStringLiteral(".conf");
}

QString TMyRegistry::ReadValue(const QString& name)
{
    const QString path = fileName();
    if (!QFileInfo(path).isFile())
        return {};
    return storedText(path, name).value_or(QString());
}

void TMyRegistry::WriteValue(const QString& name, const QString& value)
{
    // The file is rewritten here rather than through QSettings: its status
    // also records problems of reading any line (a '#' comment in a
    // hand-edited file), so it cannot tell whether the write itself failed.
    const QString path = fileName();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw writeRefused(name);

    // Two Ordavo windows closing at once each read, change and write the
    // whole file: the lock (QSettings' own) keeps one from undoing the
    // other's values. Where no lock file can be made (a folder the user
    // cannot write to) the write goes on without it, as QSettings' does.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(LockWaitMs) && lock.error() == QLockFile::LockFailedError)
        throw writeRefused(name);

    QByteArray content;
    QFile existing(path);
    const bool exists = existing.exists();
    if (exists) {
        // An unreadable file is not replaced: that would lose its other values.
        if (!existing.open(QIODevice::ReadOnly))
            throw writeRefused(name);
        content = existing.readAll();
        if (existing.error() != QFileDevice::NoError)
            throw writeRefused(name);
        existing.close();
    }

    const QByteArray updated =
        IniText::withValue(content, IniText::encodedKey(name), IniText::encodedValue(value));
    // A hand-edited line read otherwise than the reader does could swallow
    // the value: such a write is refused before the file is replaced.
    const std::optional<bool> checked = contentReadsBack(updated, name, value);
    if (checked == false)
        throw writeRefused(name);
    QSaveFile file(path);
    // A folder the user cannot write to (a root-owned ~/.config/Tamsel, some
    // network homes) takes no temporary file; the file is then written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(updated) != updated.size() || !file.commit())
        throw writeRefused(name);
    // Without a place for the check beforehand, the file itself is checked.
    if (!checked && !readsBack(path, name, value))
        throw writeRefused(name);
    if (!exists) {
        // As QSettings creates it: readable by all, writable by the owner.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
}
