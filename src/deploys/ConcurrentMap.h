#pragma once

#include "platform/Cancellation.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace ConcurrentMapDetail {

template <typename U> struct State {
    std::vector<std::optional<U>> slots;
    // Indices of ended transforms not yet collected, with their error if they threw.
    QList<std::pair<qsizetype, std::exception_ptr>> ended;
    // The collecting coroutine while it waits for a transform to end.
    std::coroutine_handle<> waiting;
    // Where the collector is resumed from: a later turn of the event loop, never inside
    // the transform that just ended.
    QObject context;
};

// Suspends the collector until some transform has ended.
template <typename U> struct NextEnd {
    State<U> *state;
    bool await_ready() const noexcept { return !state->ended.isEmpty(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiting = handle; }
    void await_resume() const noexcept {}
};

template <typename T, typename U, typename Transform>
QCoro::Task<> runOne(std::shared_ptr<State<U>> state, qsizetype index, T input, Transform transform,
                     CancellationToken cancel)
{
    std::exception_ptr error;
    try {
        auto task = transform(std::move(input), cancel);
        U result = co_await task;
        state->slots[static_cast<std::size_t>(index)] = std::move(result);
    } catch (...) {
        error = std::current_exception();
    }
    state->ended.append({index, error});
    // Each wait is resumed exactly once, however many transforms end before it runs.
    if (const auto waiting = std::exchange(state->waiting, {}))
        QMetaObject::invokeMethod(
            &state->context, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
}

} // namespace ConcurrentMapDetail

// Maps `inputs` through `transform(input, cancel) -> QCoro::Task<U>` with at most
// `maxConcurrent` transforms in flight, starting them in input order, and answers the
// results in input order however they end. The first transform to throw (in the order
// they end) cancels the others, waits for them all to end, and its error is thrown;
// inputs not yet started are never transformed. Cancelling `cancel` cancels every
// transform. A limit below 1 starts nothing and answers an empty list.
template <typename U, typename T, typename Transform>
QCoro::Task<QList<U>> concurrentMap(QList<T> inputs, int maxConcurrent, CancellationToken cancel, Transform transform)
{
    if (maxConcurrent < 1 || inputs.isEmpty())
        co_return QList<U>();
    auto state = std::make_shared<ConcurrentMapDetail::State<U>>();
    state->slots.resize(static_cast<std::size_t>(inputs.size()));
    CancellationSource children;
    cancel.onCancelled(&state->context, [children]() mutable { children.cancel(); });

    qsizetype next = 0;
    qsizetype running = 0;
    std::exception_ptr failure;
    const auto start = [&] {
        ++running;
        ConcurrentMapDetail::runOne<T, U>(state, next, inputs.at(next), transform, children.token());
        ++next;
    };
    while (next < inputs.size() && running < maxConcurrent)
        start();

    while (running > 0) {
        co_await ConcurrentMapDetail::NextEnd<U>{state.get()};
        while (!state->ended.isEmpty()) {
            const std::exception_ptr error = state->ended.takeFirst().second;
            --running;
            if (error && !failure) {
                failure = error;
                children.cancel();
            }
            if (!failure && next < inputs.size())
                start();
        }
    }
    if (failure)
        std::rethrow_exception(failure);

    QList<U> results;
    results.reserve(inputs.size());
    for (auto &slot : state->slots)
        results.append(std::move(*slot));
    co_return results;
}
