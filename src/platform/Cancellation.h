#pragma once

#include <exception>
#include <functional>
#include <memory>

class QObject;
class CancellationState;

// Thrown by work that stopped because its caller no longer wants the result (a
// panel closed mid-refresh, say). It is deliberately not a UserError: callers drop
// it and show nothing.
class CancelledError : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "cancelled"; }
};

// The receiving side of a CancellationSource, handed to work that should stop when
// the source is cancelled. Copies share the source's state; a default-constructed
// token belongs to no source and is never cancelled.
class CancellationToken
{
public:
    CancellationToken() = default;

    [[nodiscard]] bool isCancelled() const;
    // Throws CancelledError once the source is cancelled.
    void throwIfCancelled() const;

    // Calls `callback` once, from `context`'s event loop, when the source is
    // cancelled (soon after this call if it already is). Nothing is called once
    // `context` is destroyed, so a context that outlives its interest must ignore
    // a late call.
    void onCancelled(QObject *context, std::function<void()> callback) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<CancellationState> state);

    std::shared_ptr<CancellationState> m_state;
};

// The owner's side: hands out tokens and cancels them all at once. Copies share
// the state. Destroying the source does not cancel its tokens.
class CancellationSource
{
public:
    CancellationSource();

    [[nodiscard]] CancellationToken token() const;
    // May be called from any thread; only the first call has an effect.
    void cancel();
    [[nodiscard]] bool isCancelled() const;

private:
    std::shared_ptr<CancellationState> m_state;
};
