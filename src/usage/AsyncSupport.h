#pragma once

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The small asynchronous pieces the usage children, channels and sign-ins are made of.
// Everything here lives on the main thread: the children are driven by its event loop,
// so nothing is shared between threads and no locks are needed.

namespace UsageAsync {

// Waiters are resumed from an event of their own, so a waiter's code never runs inside
// whoever woke it (a socket notifier's handler, a timer's action, a caller's finish).
inline void resumeLater(std::coroutine_handle<> waiter)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

} // namespace UsageAsync

// A value set once, by the first of any number of setters, and awaited by any number of
// waiters. Copies share the same result.
template <typename T> class AsyncResult
{
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
        std::vector<std::function<void(const T &)>> callbacks;
    };

public:
    // True only for the call that set the value; later calls change nothing.
    bool resolve(T value) const
    {
        if (m_state->value)
            return false;
        m_state->value = std::move(value);
        const auto waiters = std::exchange(m_state->waiters, {});
        const auto callbacks = std::exchange(m_state->callbacks, {});
        for (const auto &callback : callbacks)
            callback(*m_state->value);
        for (const auto waiter : waiters)
            UsageAsync::resumeLater(waiter);
        return true;
    }

    [[nodiscard]] bool isResolved() const { return m_state->value.has_value(); }
    [[nodiscard]] const std::optional<T> &value() const { return m_state->value; }

    // Calls `callback` when the value is set, at once when it already is.
    void then(std::function<void(const T &)> callback) const
    {
        if (m_state->value)
            callback(*m_state->value);
        else
            m_state->callbacks.push_back(std::move(callback));
    }

    // Holds a plain pointer, so it is trivially destructible (GCC 12 mishandles awaiters
    // with destructors in some co_await expressions); await a named copy of the result.
    struct Awaiter {
        State *state;
        [[nodiscard]] bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        T await_resume() const { return *state->value; }
    };
    [[nodiscard]] Awaiter wait() const { return Awaiter{m_state.get()}; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// An unbounded first-in first-out stream with one consumer. It ends when closed; what
// was pushed before is still delivered. Copies share the same stream.
template <typename T> class AsyncQueue
{
    struct State {
        std::deque<T> items;
        bool closed = false;
        std::coroutine_handle<> waiter;
    };

public:
    // Dropped once the stream has ended.
    void push(T item) const
    {
        if (m_state->closed)
            return;
        m_state->items.push_back(std::move(item));
        wake();
    }
    void close() const
    {
        if (m_state->closed)
            return;
        m_state->closed = true;
        wake();
    }
    [[nodiscard]] bool isClosed() const { return m_state->closed; }
    [[nodiscard]] qsizetype bufferedCount() const { return qsizetype(m_state->items.size()); }

    // A plain pointer, as for AsyncResult: await a named copy of the queue.
    struct Awaiter {
        State *state;
        [[nodiscard]] bool await_ready() const noexcept { return !state->items.empty() || state->closed; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiter = waiter; }
        std::optional<T> await_resume() const
        {
            if (state->items.empty())
                return std::nullopt;
            T item = std::move(state->items.front());
            state->items.pop_front();
            return item;
        }
    };
    // The next item, or none once the stream has ended and nothing is left.
    [[nodiscard]] Awaiter next() const { return Awaiter{m_state.get()}; }

private:
    void wake() const
    {
        if (m_state->waiter)
            UsageAsync::resumeLater(std::exchange(m_state->waiter, {}));
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Calls an action once, `delay` after construction, on the given clock (the boot-time
// clock in the app, so time asleep counts towards every limit). Destroying it first
// means the action never runs.
class Deadline
{
public:
    Deadline(Clock &clock, std::chrono::milliseconds delay, std::function<void()> action)
        : m_action(std::make_shared<std::function<void()>>(std::move(action)))
    {
        std::weak_ptr<std::function<void()>> weakAction = m_action;
        m_timer = clock.startRepeating(delay, [weakAction] {
            // Repeating ticks after the first find the action taken.
            if (const auto action = weakAction.lock(); action && *action)
                std::exchange(*action, {})();
        });
    }
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

    [[nodiscard]] bool hasFired() const { return !*m_action; }

private:
    std::shared_ptr<std::function<void()>> m_action;
    std::unique_ptr<ClockTimer> m_timer;
};

namespace UsageAsync {

// Waits `delay` on the clock.
inline QCoro::Task<> sleep(Clock &clock, std::chrono::milliseconds delay)
{
    AsyncResult<bool> done;
    const Deadline deadline(clock, delay, [done] { done.resolve(true); });
    co_await done.wait();
}

} // namespace UsageAsync
