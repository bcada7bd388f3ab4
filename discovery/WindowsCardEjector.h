#pragma once

#include "discovery/CardEjector.h"

// Windows: the volume is locked (no program may hold a file on it),
// dismounted, and its medium ejected, as the system's "Auswerfen" does. A
// drive that cannot eject its medium (a card in a built-in slot) would mount
// it again at the next access: there the card's device is taken out of the
// system, as "Hardware sicher entfernen" does, and where that cannot be done
// without the whole reader, the reason is told. The calls run on a thread of
// their own: a lock waits while other programs let go of the volume.
class WindowsCardEjector final : public CardEjector
{
    Q_OBJECT

public:
    using CardEjector::CardEjector;

    void eject(const QString& root) override;

    // Why the card at root could not be taken out; empty when it was.
    static QString ejectVolume(const QString& root);
    // The step for a slot without an eject, once the volume is dismounted:
    // the card's device is taken out of the system.
    static QString ejectDevice(const QString& root);
};
