#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <coroutine>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// Waiting in a coroutine for an object's signal. A plain signal await never resumes once
// its sender is destroyed, so the waiting task, and every task awaiting that one, would
// never end and their frames would stay behind. Here the sender's destruction ends the
// wait as well, without a value; so does the destruction of a second object the wait
// depends on, when one is given.

namespace SignalWaitDetail {

template <typename Signal> struct Arguments;
template <typename Result, typename Class, typename... Args> struct Arguments<Result (Class::*)(Args...)> {
    using Tuple = std::tuple<std::remove_cvref_t<Args>...>;
};

// A signal with one argument gives that argument; any other gives a tuple of them.
template <typename Tuple> struct Value {
    using Type = Tuple;
};
template <typename Only> struct Value<std::tuple<Only>> {
    using Type = Only;
};

// Everything one wait needs; it stays in the waiting coroutine's frame, so the wait
// ends with that frame even when it is dropped before it resumes.
template <typename Sender, typename Signal> class Wait
{
public:
    using Result = std::optional<typename Value<typename Arguments<Signal>::Tuple>::Type>;

    Wait(Sender *sender, Signal signal, QObject *alsoEndsWith)
        : m_sender(sender)
        , m_signal(signal)
        , m_alsoEndsWith(alsoEndsWith)
        , m_dependsOnAnother(alsoEndsWith != nullptr)
    {}
    Wait(const Wait &) = delete;
    Wait &operator=(const Wait &) = delete;

    // A plain pointer, so it is trivially destructible (GCC 12 mishandles awaiters with
    // destructors in some co_await expressions).
    struct Awaiter {
        Wait *wait;
        [[nodiscard]] bool await_ready() const noexcept { return wait->isOver(); }
        void await_suspend(std::coroutine_handle<> waiter) { wait->suspend(waiter); }
        Result await_resume() const { return std::move(wait->m_result); }
    };
    [[nodiscard]] Awaiter operator co_await() { return Awaiter{this}; }

private:
    [[nodiscard]] bool isOver() const { return !m_sender || (m_dependsOnAnother && !m_alsoEndsWith); }

    void suspend(std::coroutine_handle<> waiter)
    {
        m_waiter = waiter;
        // Direct, so an answer given just before the sender goes is still kept; the
        // waiter itself resumes from an event of its own, as it would from a queued signal.
        m_connections.append(QObject::connect(m_sender.data(), m_signal, &m_context, [this](const auto &...arguments) {
            m_result.emplace(arguments...);
            end();
        }));
        m_connections.append(QObject::connect(m_sender.data(), &QObject::destroyed, &m_context, [this] { end(); }));
        if (m_dependsOnAnother)
            m_connections.append(
                QObject::connect(m_alsoEndsWith.data(), &QObject::destroyed, &m_context, [this] { end(); }));
    }

    void end()
    {
        for (const QMetaObject::Connection &connection : std::exchange(m_connections, {}))
            QObject::disconnect(connection);
        // Posted to an object of the wait's own: a wait dropped before its turn comes
        // takes the event with it and resumes nothing.
        QMetaObject::invokeMethod(
            &m_context, [waiter = m_waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    QPointer<Sender> m_sender;
    Signal m_signal;
    QPointer<QObject> m_alsoEndsWith;
    bool m_dependsOnAnother;
    QObject m_context;
    QList<QMetaObject::Connection> m_connections;
    std::coroutine_handle<> m_waiter;
    Result m_result;
};

} // namespace SignalWaitDetail

// The next emission of `signal` by `sender` (its argument, or a tuple of its arguments),
// or none once `sender` (or `alsoEndsWith`, when given) is destroyed before it comes.
// The awaiting coroutine resumes from the event loop, never inside the emission or the
// destructor: after a wait ended by a destruction, the objects that went are gone (check
// the QPointers kept of them first).
template <typename Sender, typename Signal>
QCoro::Task<typename SignalWaitDetail::Wait<Sender, Signal>::Result> signalOrGone(Sender *sender, Signal signal,
                                                                                  QObject *alsoEndsWith = nullptr)
{
    SignalWaitDetail::Wait<Sender, Signal> wait(sender, signal, alsoEndsWith);
    typename SignalWaitDetail::Wait<Sender, Signal>::Result result = co_await wait;
    co_return result;
}
