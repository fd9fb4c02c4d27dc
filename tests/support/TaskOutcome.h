#pragma once

#include <QCoroTask>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>
#include <variant>

// What a task ended with. A test starts the task with startTask() and waits on
// `finished` with QTRY_VERIFY_WITH_TIMEOUT, so a run that hangs fails the test
// instead of blocking it, and a thrown error is kept for the test to inspect.
template <typename T> struct TaskOutcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    bool finished = false;
    std::optional<Value> value;
    std::exception_ptr error;

    // The error if it is an E (or derives from one); none for a value or another error.
    template <typename E> [[nodiscard]] std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }

    [[nodiscard]] QByteArray errorText() const
    {
        if (!error)
            return "no error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return e.what();
        } catch (...) {
        }
        return "unknown error";
    }
};

template <typename T> std::shared_ptr<TaskOutcome<T>> startTask(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    // Parameters by value: the coroutine outlives this call.
    [](QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                outcome->value.emplace();
            } else {
                T result = co_await task;
                outcome->value.emplace(std::move(result));
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->finished = true;
    }(std::move(task), outcome);
    return outcome;
}

// Starts the task and waits up to `limitMs` for it to end. One still running by then stops
// the whole run: every check after it would read an outcome that is not there yet.
template <typename T> std::shared_ptr<TaskOutcome<T>> finishTask(QCoro::Task<T> task, int limitMs = 20000)
{
    auto outcome = startTask(std::move(task));
    if (!QTest::qWaitFor([&] { return outcome->finished; }, limitMs))
        qFatal("a task did not finish");
    return outcome;
}
