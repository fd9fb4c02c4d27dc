#include "platform/memory/InMemoryLocalNotifications.h"

#include <QCoroSignal>
#include <QPointer>

QCoro::Task<bool> InMemoryLocalNotifications::requestAuthorization()
{
    ++m_requestCount;
    if (m_held) {
        QPointer<InMemoryLocalNotifications> self(this);
        co_await qCoro(this, &InMemoryLocalNotifications::heldRequestsAnswered);
        if (!self)
            co_return false;
    }
    ++m_answeredCount;
    co_return m_granted;
}

void InMemoryLocalNotifications::answerHeldRequests()
{
    m_held = false;
    Q_EMIT heldRequestsAnswered();
}

void InMemoryLocalNotifications::post(const QString &identifier, const QString &title, const QString &body)
{
    const Notification notification{identifier, title, body};
    m_history.append(notification);
    m_shown.insert(identifier, notification);
    Q_EMIT posted(identifier);
}

void InMemoryLocalNotifications::remove(const QString &identifier)
{
    m_removals.append(identifier);
    m_shown.remove(identifier);
}
