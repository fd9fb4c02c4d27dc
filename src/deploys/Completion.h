#pragma once

#include <QList>
#include <QTimer>

#include <coroutine>
#include <memory>

// A one-time event that any number of coroutines wait for: a refresh pass several
// callers join, or the end of a group of child tasks. Waiters are resumed on a later
// turn of the event loop, never inside complete(). Main thread only.
class Completion : public std::enable_shared_from_this<Completion>
{
public:
    [[nodiscard]] bool isDone() const { return m_done; }

    void complete()
    {
        if (m_done)
            return;
        m_done = true;
        const QList<std::coroutine_handle<>> waiters = std::exchange(m_waiters, {});
        for (const auto handle : waiters)
            QTimer::singleShot(0, [handle] { handle.resume(); });
    }

    // co_await completion->wait(); holds the completion alive while waiting.
    [[nodiscard]] auto wait()
    {
        struct Awaiter {
            std::shared_ptr<Completion> completion;
            bool await_ready() const noexcept { return completion->m_done; }
            void await_suspend(std::coroutine_handle<> handle) { completion->m_waiters.append(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{shared_from_this()};
    }

private:
    bool m_done = false;
    QList<std::coroutine_handle<>> m_waiters;
};
