#pragma once

#include "FuzzCheck.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

// Runs a client's task to its end. A failure of one of the `Expected` kinds is an
// answer the client may give for bad input; any other stops the run as a crash.
template <typename... Expected, typename T> QCoro::Task<std::optional<T>> settleTask(QCoro::Task<T> task)
{
    bool expected = true;
    try {
        T value = co_await std::move(task);
        co_return std::optional<T>(std::move(value));
    } catch (const std::exception &error) {
        expected = (... || (dynamic_cast<const Expected *>(&error) != nullptr));
        if (!expected)
            std::fprintf(stderr, "unexpected failure: %s\n", error.what());
    }
    FUZZ_CHECK(expected);
    co_return std::nullopt;
}

// Waits in a local event loop; the wait itself must not see an exception, which would
// leave that loop running.
template <typename... Expected, typename T> std::optional<T> finishTask(QCoro::Task<T> task)
{
    std::optional<T> result = QCoro::waitFor(settleTask<Expected...>(std::move(task)));
    // What the task's end woke (a reader told that nobody takes its lines any more) resumes
    // from an event of its own: run those too, so nothing this input started is still
    // waiting when the next input begins or the run ends.
    QCoreApplication::sendPostedEvents();
    return result;
}
