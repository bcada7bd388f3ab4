#pragma once

#include "discovery/CardEjector.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <functional>

// Linux: asks UDisks2 over the system bus, as a desktop's "eject" does:
// Filesystem.Unmount; where the file system lies in an opened encrypted
// container, Encrypted.Lock of the container; then Drive.Eject where the
// drive is Ejectable. The drive is never powered off. A refusal (busy, no
// permission, no UDisks2) ends the steps and is told as the reason.
class UDisksCardEjector final : public CardEjector
{
    Q_OBJECT

public:
    explicit UDisksCardEjector(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    void eject(const QString& root) override;

    // How long one step may take; an unmount writes what is still cached.
    static constexpr int StepTimeoutMs = 120000;

private:
    struct Plan
    {
        QString root;
        QString fileSystem; // object paths
        QString container;
        QString drive;
    };
    using Step = std::function<void(const QDBusMessage& reply)>;

    void call(const QString& path, const QString& interface, const QString& method, const QVariantList& args,
              const Plan& plan, Step next);
    void planSteps(const QString& root, const QDBusMessage& reply);
    void unmount(const Plan& plan);
    void lock(const Plan& plan);
    void ejectMedium(const Plan& plan);
    void done(const Plan& plan, const QString& reason = {});

    QDBusConnection m_bus;
};
