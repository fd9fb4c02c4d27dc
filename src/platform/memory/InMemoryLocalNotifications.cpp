/*
 * Authorization requests wait in a loop until the test either answers every held request or
 * answers their own number. Posts and removals are recorded for tests to read.
 */
#include "platform/memory/InMemoryLocalNotifications.h"

#include "platform/SignalWait.h"

#include <QPointer>

QCoro::Task<bool> InMemoryLocalNotifications::requestAuthorization()
{
    // Numbers start at 1: the first request takes m_requestCount from 0 to 1, matching the
    // numbering used by answerHeldRequest.
    const int number = ++m_requestCount;
    QPointer<InMemoryLocalNotifications> self(this);
    // Each answer wakes every waiting request, and each checks again. Answering request 2 alone
    // lets only request 2 out.
    while (m_held && !m_singleAnswers.contains(number)) {
        auto answered = signalOrGone(this, &InMemoryLocalNotifications::heldRequestsAnswered);
        co_await answered;
        // The object was destroyed during the wait, so the request ends refused and touches no
        // member.
        if (!self)
            co_return false;
    }
    ++m_answeredCount;
    // A single answer given for this number wins over m_granted.
    const bool granted = m_singleAnswers.value(number, m_granted);
    co_return granted;
}

void InMemoryLocalNotifications::answerHeldRequests()
{
    m_held = false;
    Q_EMIT heldRequestsAnswered();
}

void InMemoryLocalNotifications::answerHeldRequest(int number, bool granted)
{
    m_singleAnswers.insert(number, granted);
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
