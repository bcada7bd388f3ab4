/*
 * Unmounts and ejects the medium mounted at a given root through a chain of asynchronous D-Bus
 * calls to UDisks2. eject fetches the service's objects, planSteps picks out the file system, its
 * encrypted container and its drive, and unmount, lock and ejectMedium then follow, each started
 * by the reply to the one before. What was found travels by value in a Plan, so no member holds
 * the state of a running ejection. An error reply skips the remaining steps; success and refusal
 * both end in done, which emits finished.
 */
#include "discovery/UDisksCardEjector.h"

#include "platform/FileNames.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>

namespace {

const QString Service = QStringLiteral("org.freedesktop.UDisks2");
const QString Root = QStringLiteral("/org/freedesktop/UDisks2");
const QString ObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString BlockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString FileSystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString EncryptedInterface = QStringLiteral("org.freedesktop.UDisks2.Encrypted");
const QString DriveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
// An object path on D-Bus cannot be empty, so UDisks2 writes "/" where a property refers to no
// object.
const QString NoObject = QStringLiteral("/");

using Properties = QHash<QString, QVariantMap>; // interface -> its properties

// Unpacks the reply into object path -> interface -> properties. A reply without arguments gives
// an empty result, which planSteps then reports as an unknown drive.
QHash<QString, Properties> managedObjects(const QDBusMessage& reply)
{
    QHash<QString, Properties> objects;
    if (reply.arguments().isEmpty())
        return objects;
    const QDBusArgument all = reply.arguments().first().value<QDBusArgument>();
    // The argument is read like a stream: begin and end calls must nest exactly as the maps do,
    // and each key is read before its value.
    all.beginMap();
    while (!all.atEnd()) {
        all.beginMapEntry();
        QDBusObjectPath path;
        all >> path;
        // The reference stays good through the inner loop because nothing is added to objects
        // there.
        Properties& interfaces = objects[path.path()];
        all.beginMap();
        while (!all.atEnd()) {
            all.beginMapEntry();
            QString interface;
            QVariantMap properties;
            all >> interface >> properties;
            interfaces.insert(interface, properties);
            all.endMapEntry();
        }
        all.endMap();
        all.endMapEntry();
    }
    all.endMap();
    return objects;
}

// MountPoints: an array of byte strings, each ending in NUL.
QStringList mountPoints(const QVariant& value)
{
    QStringList points;
    const QDBusArgument list = value.value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QByteArray point;
        list >> point;
        // With the NUL left on, the text would never equal the mount point that planSteps looks
        // for.
        if (point.endsWith('\0'))
            point.chop(1);
        points.append(FileNames::decode(point));
    }
    list.endArray();
    return points;
}

QString objectPath(const QVariant& value)
{
    // A missing property yields an empty path, which is turned into NoObject so that callers have
    // one value to test.
    const QString path = value.value<QDBusObjectPath>().path();
    return path.isEmpty() ? NoObject : path;
}

// The drive root without its separator, as the mount table names it.
QString mountPointOf(QString root)
{
    // "/media/card/" becomes "/media/card"; the length test keeps "/" itself from becoming empty.
    while (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
    return root;
}

QString reasonFor(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    // A missing service, a lost bus and a reply that came too late all read the same to the user.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NoServer") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return QStringLiteral("UDisks2 antwortet nicht");
    if (name == QLatin1String("org.freedesktop.UDisks2.Error.DeviceBusy"))
        return QStringLiteral("das Laufwerk wird noch benutzt");
    // The prefix also covers the longer names UDisks2 uses, such as NotAuthorizedCanObtain and
    // NotAuthorizedDismissed.
    if (name.startsWith(QLatin1String("org.freedesktop.UDisks2.Error.NotAuthorized")) ||
        name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
        return QStringLiteral("keine Berechtigung");
    const QString text = reply.errorMessage().trimmed();
    // done takes an empty reason to mean success, so an error without a message is told by its
    // name.
    return text.isEmpty() ? name : text;
}

} // namespace

UDisksCardEjector::UDisksCardEjector(QDBusConnection bus, QObject* parent)
    : CardEjector(parent), m_bus(std::move(bus))
{}

void UDisksCardEjector::eject(const QString& root)
{
    // On this path finished is emitted before eject returns, so listeners must be connected before
    // the call.
    if (!m_bus.isConnected()) {
        done({root, {}, {}, {}}, QStringLiteral("UDisks2 antwortet nicht"));
        return;
    }
    // The plan holds only the root as yet, enough for an error here to name its drive.
    call(Root, ObjectManager, QStringLiteral("GetManagedObjects"), {}, {root, {}, {}, {}},
         [this, root](const QDBusMessage& reply) { planSteps(root, reply); });
}

// Sends one method call and returns at once. A good reply goes to next; an error goes to done with
// the plan's root, so the steps themselves handle success only.
void UDisksCardEjector::call(const QString& path, const QString& interface, const QString& method,
                             const QVariantList& args, const Plan& plan, Step next)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, path, interface, method);
    message.setArguments(args);
    // The watcher is a child of this object, which is also the context of the connection: once the
    // ejector is destroyed, no late reply can reach it.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, StepTimeoutMs), this);
    // plan and next are stored in the lambda, since the caller's own are gone by the time the
    // reply comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, plan, next = std::move(next)] {
        // Deleted later because this code runs inside the watcher's own signal.
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ErrorMessage)
            done(plan, reasonFor(reply));
        else
            next(reply);
    });
}

void UDisksCardEjector::planSteps(const QString& root, const QDBusMessage& reply)
{
    const QHash<QString, Properties> objects = managedObjects(reply);
    const QString point = mountPointOf(root);
    Plan plan{root, {}, {}, {}};
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const auto fileSystem = it.value().constFind(FileSystemInterface);
        // Objects without a file system, such as drives, are passed over. Whole paths are
        // compared, so "/media/card" does not match "/media/card2".
        if (fileSystem != it.value().cend() &&
            mountPoints(fileSystem->value(QStringLiteral("MountPoints"))).contains(point)) {
            plan.fileSystem = it.key();
            break;
        }
    }
    if (plan.fileSystem.isEmpty()) {
        done(plan, QStringLiteral("UDisks2 kennt kein Laufwerk unter %1").arg(point));
        return;
    }
    // The drive: the file system's own block device's, or, inside an opened
    // encrypted container, the container's.
    const QVariantMap block = objects.value(plan.fileSystem).value(BlockInterface);
    const QString backing = objectPath(block.value(QStringLiteral("CryptoBackingDevice")));
    QString driveOf = objectPath(block.value(QStringLiteral("Drive")));
    if (backing != NoObject) {
        plan.container = backing;
        driveOf = objectPath(objects.value(backing).value(BlockInterface).value(QStringLiteral("Drive")));
    }
    // value() gives an empty result for an object, interface or property that is absent, so an
    // unknown drive counts as not ejectable and plan.drive stays empty.
    if (driveOf != NoObject &&
        objects.value(driveOf).value(DriveInterface).value(QStringLiteral("Ejectable")).toBool())
        plan.drive = driveOf;
    unmount(plan);
}

// A plain card in a built-in slot has neither container nor drive in its plan: after the reply to
// this call, lock and ejectMedium fall through to done.
void UDisksCardEjector::unmount(const Plan& plan)
{
    // The argument is the method's map of options. Left empty, it does not ask for a forced
    // unmount, so a file system in use is refused as busy.
    call(plan.fileSystem, FileSystemInterface, QStringLiteral("Unmount"), {QVariantMap()}, plan,
         [this, plan](const QDBusMessage&) { lock(plan); });
}

void UDisksCardEjector::lock(const Plan& plan)
{
    if (plan.container.isEmpty()) {
        ejectMedium(plan);
        return;
    }
    // Possible only after the unmount: an opened container cannot be closed while the file system
    // inside it is mounted.
    call(plan.container, EncryptedInterface, QStringLiteral("Lock"), {QVariantMap()}, plan,
         [this, plan](const QDBusMessage&) { ejectMedium(plan); });
}

void UDisksCardEjector::ejectMedium(const Plan& plan)
{
    // A card in a built-in slot cannot be ejected: unmounted, it may be taken out.
    if (plan.drive.isEmpty()) {
        done(plan);
        return;
    }
    call(plan.drive, DriveInterface, QStringLiteral("Eject"), {QVariantMap()}, plan,
         [this, plan](const QDBusMessage&) { done(plan); });
}

void UDisksCardEjector::done(const Plan& plan, const QString& reason)
{
    // The root goes back just as eject received it, trailing separator included, so a listener can
    // match the answer to its request.
    Q_EMIT finished(plan.root, reason);
}
