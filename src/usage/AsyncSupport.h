#pragma once

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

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
    bool resolve(T value) const { return settle(std::move(value), false); }
    // As resolve(), but the waiters run before it returns. Only for an owner ending its
    // tasks as it goes (see TaskEnds): no event loop may turn after that.
    bool resolveNow(T value) const { return settle(std::move(value), true); }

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
    bool settle(T value, bool now) const
    {
        if (m_state->value)
            return false;
        m_state->value = std::move(value);
        const auto waiters = std::exchange(m_state->waiters, {});
        const auto callbacks = std::exchange(m_state->callbacks, {});
        // The state outlives the waiters' run even when they held its last copies.
        const std::shared_ptr<State> keep = m_state;
        for (const auto &callback : callbacks)
            callback(*keep->value);
        for (const auto waiter : waiters) {
            if (now)
                waiter.resume();
            else
                UsageAsync::resumeLater(waiter);
        }
        return true;
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// An unbounded first-in first-out stream with one consumer. It ends when closed; what
// was pushed before is still delivered. Copies share the same stream. A producer that
// must not run ahead of its consumer waits for drained() before it pushes more.
template <typename T> class AsyncQueue
{
    struct State {
        std::deque<T> items;
        bool closed = false;
        std::coroutine_handle<> waiter;
        std::coroutine_handle<> producer;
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
    // As close(), but the waiter runs before it returns: for an owner ending its tasks as
    // it goes (see TaskEnds).
    void closeNow() const
    {
        if (m_state->closed)
            return;
        m_state->closed = true;
        const std::shared_ptr<State> keep = m_state;
        if (const auto waiter = std::exchange(keep->waiter, {}))
            waiter.resume();
        if (const auto producer = std::exchange(keep->producer, {}))
            producer.resume();
    }
    // Ends the stream at once, dropping what was not taken yet: for a producer whose
    // consumer wants nothing more.
    void discard() const
    {
        m_state->items.clear();
        close();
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
            if (state->items.empty() && state->producer)
                UsageAsync::resumeLater(std::exchange(state->producer, {}));
            return item;
        }
    };
    // The next item, or none once the stream has ended and nothing is left.
    [[nodiscard]] Awaiter next() const { return Awaiter{m_state.get()}; }

    // A plain pointer, as for Awaiter.
    struct DrainAwaiter {
        State *state;
        [[nodiscard]] bool await_ready() const noexcept { return state->items.empty() || state->closed; }
        void await_suspend(std::coroutine_handle<> producer) { state->producer = producer; }
        void await_resume() const noexcept {}
    };
    // Returns once the consumer has taken everything pushed so far, or the stream has
    // ended; one producer waits at a time.
    [[nodiscard]] DrainAwaiter drained() const { return DrainAwaiter{m_state.get()}; }

private:
    void wake() const
    {
        if (m_state->waiter)
            UsageAsync::resumeLater(std::exchange(m_state->waiter, {}));
        // The end releases a producer too: nobody takes anything any more.
        if (m_state->closed && m_state->producer)
            UsageAsync::resumeLater(std::exchange(m_state->producer, {}));
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The waits of the tasks an owner started, ended when the owner goes. The owner keeps
// one and says what ends each wait (a queue closed, a result given); when the owner is
// destroyed, after its QPointers have cleared, every ending still registered runs at
// once, so each task resumes, finds its owner gone and finishes then and there, not on a
// turn of an event loop that may never come (the app's own end, a test's last case).
class TaskEnds
{
public:
    explicit TaskEnds(QObject *owner)
        : m_endings(std::make_shared<Endings>())
    {
        QObject::connect(owner, &QObject::destroyed, [endings = m_endings] {
            // Each ending may finish tasks that drop theirs: take them all first.
            auto pending = std::exchange(endings->byKey, {});
            for (auto &[key, ending] : pending)
                ending();
        });
    }
    TaskEnds(const TaskEnds &) = delete;
    TaskEnds &operator=(const TaskEnds &) = delete;

    // Held by the task for as long as its wait may need ending; dropping it (the task
    // went on by itself) unregisters the ending.
    class Registration
    {
    public:
        Registration(std::weak_ptr<void> endings, quint64 key, void (*drop)(const std::shared_ptr<void> &, quint64))
            : m_endings(std::move(endings))
            , m_key(key)
            , m_drop(drop)
        {}
        Registration(Registration &&other) noexcept
            : m_endings(std::move(other.m_endings))
            , m_key(other.m_key)
            , m_drop(other.m_drop)
        {}
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        Registration &operator=(Registration &&) = delete;
        ~Registration()
        {
            if (const auto endings = m_endings.lock())
                m_drop(endings, m_key);
        }

    private:
        std::weak_ptr<void> m_endings;
        quint64 m_key;
        void (*m_drop)(const std::shared_ptr<void> &, quint64);
    };

    [[nodiscard]] Registration add(std::function<void()> ending) const
    {
        const quint64 key = ++m_endings->lastKey;
        m_endings->byKey.emplace_back(key, std::move(ending));
        return Registration(std::weak_ptr<void>(m_endings), key, [](const std::shared_ptr<void> &endings, quint64 key) {
            auto &byKey = static_cast<Endings *>(endings.get())->byKey;
            std::erase_if(byKey, [key](const auto &entry) { return entry.first == key; });
        });
    }

private:
    struct Endings {
        quint64 lastKey = 0;
        std::vector<std::pair<quint64, std::function<void()>>> byKey;
    };
    std::shared_ptr<Endings> m_endings;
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
