#include "common/UDisksStandIn.h"
#include "discovery/UDisksCardEjector.h"

#include <QSignalSpy>
#include <QTest>

// The Linux card ejector against a stand-in for UDisks2 on a private bus.
class TestCardEjector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void steps_data();
    void steps();
    void noUDisks();

private:
    // Created in initTestCase() and kept for the whole class, because the tests share one bus.
    std::unique_ptr<PrivateBus> m_bus;
};

namespace {

// Blanks and letters outside ASCII are in the path on purpose: it must survive the way over the
// bus unchanged.
const QString Card = QStringLiteral("/media/anna/MEINE KARTE ÄÖ");

// What the ejector reports, waited for.
QString ejectAndWait(const QString& busAddress, const QString& root)
{
    // The connection has a name of its own, so it can be closed by that name below and opened
    // afresh for the next row.
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, QStringLiteral("ejector"));
    // Stays in place if no signal comes or more than one does, so neither case can pass for the
    // empty text of a success.
    QString reason = QStringLiteral("<no answer>");
    {
        UDisksCardEjector ejector(bus);
        // Connected before eject() is called, so that no signal is missed.
        QSignalSpy finished(&ejector, &CardEjector::finished);
        ejector.eject(root);
        // wait() counts only signals that arrive while it runs, so the answer has to come through
        // the event loop after eject() has returned.
        if (finished.wait(20000) && finished.count() == 1) {
            // The root must come back exactly as it was passed in, with or without its trailing
            // separator.
            if (finished.first().at(0).toString() != root)
                reason = QStringLiteral("<other root>");
            else
                reason = finished.first().at(1).toString();
        }
    }
    // By now the inner scope has destroyed the ejector, so nothing of it uses the connection any
    // more.
    QDBusConnection::disconnectFromBus(QStringLiteral("ejector"));
    return reason;
}

} // namespace

void TestCardEjector::initTestCase()
{
    // A skip in initTestCase() skips the tests of the whole class.
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("needs python3 with its D-Bus module (python3-dbus, python3-gi)");
    m_bus = std::make_unique<PrivateBus>();
    if (m_bus->address().isEmpty())
        QSKIP(qPrintable(m_bus->error()));
}

void TestCardEjector::steps_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("reason");

    const QString look = QStringLiteral("ObjectManager.GetManagedObjects");
    const QString unmount = QStringLiteral("Filesystem.Unmount block_devices/sdb1");
    const QString eject = QStringLiteral("Drive.Eject drives/Reader");

    QTest::addRow("card reader: unmounted, then its medium ejected")
        << QStringList{} << Card + u'/' << QStringList{look, unmount, eject} << QString();
    QTest::addRow("root given without its separator")
        << QStringList{} << Card << QStringList{look, unmount, eject} << QString();
    // Unmounting is enough here: the reason stays empty although no Eject call is made.
    QTest::addRow("a slot that cannot eject: unmounted only")
        << QStringList{QStringLiteral("--not-ejectable")} << Card + u'/' << QStringList{look, unmount}
        << QString();
    // The file system lies on the unlocked device dm-0, written dm_2d0 in the object path, while
    // the lock goes to sdb1 beneath it. It must be unmounted first, as a device in use cannot be
    // locked.
    QTest::addRow("encrypted card: unmounted, locked, ejected")
        << QStringList{QStringLiteral("--encrypted")} << Card + u'/'
        << QStringList{look, QStringLiteral("Filesystem.Unmount block_devices/dm_2d0"),
                       QStringLiteral("Encrypted.Lock block_devices/sdb1"), eject}
        << QString();
    QTest::addRow("busy: nothing after the refused unmount")
        << QStringList{QStringLiteral("--refuse"),
                       QStringLiteral("Unmount=org.freedesktop.UDisks2.Error.DeviceBusy")}
        << Card + u'/' << QStringList{look, unmount} << QStringLiteral("das Laufwerk wird noch benutzt");
    // The card is already unmounted at this point, but the refused eject must still be reported as
    // a failure.
    QTest::addRow("eject not permitted")
        << QStringList{QStringLiteral("--refuse"),
                       QStringLiteral("Eject=org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain")}
        << Card + u'/' << QStringList{look, unmount, eject} << QStringLiteral("keine Berechtigung");
    // An error name without a wording of its own falls back to the message that came with it.
    QTest::addRow("another refusal: UDisks2's own words")
        << QStringList{QStringLiteral("--refuse"),
                       QStringLiteral("Unmount=org.freedesktop.UDisks2.Error.Failed")}
        << Card + u'/' << QStringList{look, unmount} << QStringLiteral("Unmount refused by the stand-in");
    // Only the lookup is made. The reason names the folder without the trailing separator that the
    // root had.
    QTest::addRow("a folder UDisks2 has not mounted")
        << QStringList{} << QStringLiteral("/media/anna/ANDERE/") << QStringList{look}
        << QStringLiteral("UDisks2 kennt kein Laufwerk unter /media/anna/ANDERE");
}

void TestCardEjector::steps()
{
    QFETCH(QStringList, options);
    QFETCH(QString, root);
    QFETCH(QStringList, calls);
    QFETCH(QString, reason);

    // Lives for one row only, so calls() starts empty each time and the bus has no UDisks2 left
    // when the row ends.
    const UDisksStandIn udisks(m_bus->address(), Card, options);
    QVERIFY(udisks.running());
    QCOMPARE(ejectAndWait(m_bus->address(), root), reason);
    // In this order and nothing else: never a PowerOff of the reader.
    QCOMPARE(udisks.calls(), calls);
}

void TestCardEjector::noUDisks()
{
    QCOMPARE(ejectAndWait(m_bus->address(), Card + u'/'), QStringLiteral("UDisks2 antwortet nicht"));
}

QTEST_GUILESS_MAIN(TestCardEjector)
#include "test_card_ejector.moc"
