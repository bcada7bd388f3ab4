#pragma once

#include "discovery/CardEjector.h"

// Windows: the volume is locked (no program may hold a file on it),
// dismounted, and its medium ejected, as the system's "Auswerfen" does. A
// drive that cannot eject its medium (a card in a built-in slot) is left
// dismounted. The calls run on a thread of their own: a lock waits while
// other programs let go of the volume.
class WindowsCardEjector final : public CardEjector
{
    Q_OBJECT

public:
    using CardEjector::CardEjector;

    void eject(const QString& root) override;

    // Why the card at root could not be taken out; empty when it was.
    static QString ejectVolume(const QString& root);
};
