#pragma once

#include "usage/AsyncSupport.h"
#include "usage/JSONLineChannel.h"
#include "usage/UsageModel.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class Clock;

// What the usage clients and sign-in starters of both tools share.
namespace UsageClientSupport {

// The app's short version for the tools' client handshake; "dev" without one.
[[nodiscard]] QString appVersion();

// Runs one conversation on `channel` under `limit` and always ends the child afterwards,
// whatever happened. When the limit passes first, the child is ended at once, which ends
// the conversation's waits, and the call throws UsageError::timedOut once the child is
// gone; otherwise it returns the operation's value or rethrows its error unchanged.
template <typename T>
QCoro::Task<T> converse(Clock &clock, std::shared_ptr<JSONLineChannel> channel, std::chrono::milliseconds limit,
                        std::function<QCoro::Task<T>(std::shared_ptr<JSONLineChannel>)> operation)
{
    const auto timedOut = std::make_shared<bool>(false);
    std::optional<T> value;
    std::exception_ptr error;
    {
        const Deadline deadline(clock, limit, [channel, timedOut] {
            *timedOut = true;
            channel->close();
        });
        try {
            auto talking = operation(channel);
            value.emplace(co_await std::move(talking));
        } catch (...) {
            error = std::current_exception();
        }
    }
    auto closing = channel->close();
    co_await std::move(closing);
    if (value)
        co_return std::move(*value);
    if (*timedOut)
        throw UsageError::timedOut();
    std::rethrow_exception(error);
}

} // namespace UsageClientSupport
