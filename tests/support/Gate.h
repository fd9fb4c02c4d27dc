#pragma once

#include "platform/SignalWait.h"

#include <QObject>

#include <QCoroTask>

// Holds a fake's step until the test opens it. A fake that meets a closed gate waits
// for opened(); setting isOpen without open() lets later steps pass but wakes no one.
class Gate : public QObject
{
    Q_OBJECT

public:
    explicit Gate(bool startsOpen = false)
        : isOpen(startsOpen)
    {}

    void open()
    {
        isOpen = true;
        Q_EMIT opened();
    }

    bool isOpen;

Q_SIGNALS:
    void opened();
};

// Awaits a gate for a fake's step: resumes once the gate opens, or once the gate or the
// fake itself (`holder`) is destroyed, so a step no one will let through still ends
// with its fake instead of waiting for ever. Always resumed from an event of its own
// (never inside open() or a destructor): the step checks its fake's QPointer first.
inline QCoro::Task<> passGate(Gate *gate, QObject *holder)
{
    if (!gate || gate->isOpen || !holder)
        co_return;
    auto opened = signalOrGone(gate, &Gate::opened, holder);
    co_await opened;
}
