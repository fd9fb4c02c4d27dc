#include "platform/Cancellation.h"

#include <QObject>

#include <atomic>

// Only a sender: callbacks are connected queued to their own contexts, so the
// cancelling thread never runs them and a cancel() inside a callback cannot re-enter.
class CancellationState : public QObject
{
    Q_OBJECT

public:
    void cancel()
    {
        if (!m_cancelled.exchange(true))
            Q_EMIT cancelled();
    }
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(); }

Q_SIGNALS:
    void cancelled();

private:
    std::atomic_bool m_cancelled = false;
};

CancellationToken::CancellationToken(std::shared_ptr<CancellationState> state)
    : m_state(std::move(state))
{}

bool CancellationToken::isCancelled() const
{
    return m_state && m_state->isCancelled();
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancelledError();
}

void CancellationToken::onCancelled(QObject *context, std::function<void()> callback) const
{
    if (!m_state)
        return;
    auto called = std::make_shared<std::atomic_bool>(false);
    auto once = [called, callback = std::move(callback)] {
        if (!called->exchange(true))
            callback();
    };
    // Connected before the check, so a cancel() racing with this call is caught by
    // the signal or by the check (or both, which `called` folds into one call).
    QObject::connect(m_state.get(), &CancellationState::cancelled, context, once, Qt::QueuedConnection);
    if (m_state->isCancelled())
        QMetaObject::invokeMethod(context, once, Qt::QueuedConnection);
}

CancellationSource::CancellationSource()
    : m_state(std::make_shared<CancellationState>())
{}

CancellationToken CancellationSource::token() const
{
    return CancellationToken(m_state);
}

void CancellationSource::cancel()
{
    m_state->cancel();
}

bool CancellationSource::isCancelled() const
{
    return m_state->isCancelled();
}

#include "Cancellation.moc"
