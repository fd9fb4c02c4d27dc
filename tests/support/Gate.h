#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>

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
class GateWait
{
public:
    GateWait(Gate *gate, QObject *holder)
        : m_gate(gate)
        , m_holder(holder)
    {}

    [[nodiscard]] bool await_ready() const noexcept { return !m_gate || m_gate->isOpen || !m_holder; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        auto connections = std::make_shared<QList<QMetaObject::Connection>>();
        const auto resume = [waiter, connections] {
            if (connections->isEmpty())
                return;
            for (const QMetaObject::Connection &connection : std::exchange(*connections, {}))
                QObject::disconnect(connection);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        };
        connections->append(QObject::connect(m_gate.data(), &Gate::opened, resume));
        connections->append(QObject::connect(m_gate.data(), &QObject::destroyed, resume));
        connections->append(QObject::connect(m_holder.data(), &QObject::destroyed, resume));
    }
    void await_resume() const noexcept {}

private:
    QPointer<Gate> m_gate;
    QPointer<QObject> m_holder;
};
