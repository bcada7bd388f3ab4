#include "settings/URegistry.h"

#include "platform/SysUtils.h"
#include "settings/ERegistryException.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString OrganisationName = QStringLiteral("Tamsel");
}

TMyRegistry::TMyRegistry() : FAppName(SysUtils::trim(QCoreApplication::applicationName()))
{
    FRegistry = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, OrganisationName,
                                            FAppName);
}

TMyRegistry::~TMyRegistry() = default;

bool TMyRegistry::keyExists() const
{
#ifdef Q_OS_WIN
    return !FRegistry->childKeys().isEmpty() || !FRegistry->childGroups().isEmpty();
#else
    return QFileInfo(FRegistry->fileName()).isFile();
#endif
}

QString TMyRegistry::ReadValue(const QString& name)
{
    if (!keyExists())
        return {};
    if (!FRegistry->contains(name))
        return {};
    const QVariant value = FRegistry->value(name);
    // INI files and the registry can hold other types (numbers, lists, binary
    // data); only text is accepted.
    if (value.typeId() != QMetaType::QString)
        throw ERegistryException(QStringLiteral("Ungültiger Datentyp für '%1'").arg(name));
    return value.toString();
}

void TMyRegistry::WriteValue(const QString& name, const QString& value)
{
    FRegistry->setValue(name, value);
    // QSettings only reports a refused write after syncing; a value that never
    // reached the disk must not count as saved.
    FRegistry->sync();
    if (FRegistry->status() != QSettings::NoError)
        throw ERegistryException(QStringLiteral("Fehler beim Setzen der Daten für '%1'").arg(name));
}
