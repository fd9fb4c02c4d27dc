#pragma once

#include "platform/LocalNotifications.h"

#include <QList>
#include <QMap>
#include <QObject>

// Notifications kept in the process: what the application uses under the test
// harness, and what tests inspect. Authorisation can be refused, or held until the
// test answers it, to reach the moments between asking and being answered.
class InMemoryLocalNotifications : public QObject, public LocalNotifications
{
    Q_OBJECT

public:
    struct Notification {
        QString identifier;
        QString title;
        QString body;
        bool operator==(const Notification &other) const = default;
    };

    using QObject::QObject;

    QCoro::Task<bool> requestAuthorization() override;
    void post(const QString &identifier, const QString &title, const QString &body) override;
    void remove(const QString &identifier) override;

    // The answer to every request; granted unless the test says otherwise.
    void setAuthorizationGranted(bool granted) { m_granted = granted; }
    // While held, requests wait until answerHeldRequests().
    void setAuthorizationHeld(bool held) { m_held = held; }
    void answerHeldRequests();
    // Answers only the held request made `number`th (counting from 1), leaving the
    // others held: answers can then arrive in any order.
    void answerHeldRequest(int number, bool granted);

    [[nodiscard]] int authorizationRequestCount() const { return m_requestCount; }
    // Requests whose answer has been handed back to the asker.
    [[nodiscard]] int answeredRequestCount() const { return m_answeredCount; }
    // Every post in order, including those later replaced or removed.
    [[nodiscard]] const QList<Notification> &postHistory() const { return m_history; }
    // What is shown now, by identifier.
    [[nodiscard]] const QMap<QString, Notification> &shown() const { return m_shown; }
    [[nodiscard]] const QStringList &removals() const { return m_removals; }

Q_SIGNALS:
    void posted(const QString &identifier);
    void heldRequestsAnswered();

private:
    bool m_granted = true;
    bool m_held = false;
    int m_requestCount = 0;
    int m_answeredCount = 0;
    // Answers given to single held requests, by their number.
    QMap<int, bool> m_singleAnswers;
    QList<Notification> m_history;
    QMap<QString, Notification> m_shown;
    QStringList m_removals;
};
