#pragma once

#include <QObject>
#include <QString>

// Takes a card out of the system after a transfer: its file system is
// unmounted and, where the drive can, its medium ejected. Never the whole
// reader: the next card put in must be seen without replugging it.
// Each system has its own way behind this interface.
class CardEjector : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // root: a drive as the drive detection gives it. Returns at once;
    // finished() follows, also when nothing could be done.
    virtual void eject(const QString& root) = 0;

Q_SIGNALS:
    // reason: empty when the card is out; else why not, in German, for the
    // user ("das Laufwerk wird noch benutzt").
    void finished(const QString& root, const QString& reason);
};
