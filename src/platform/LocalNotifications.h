#pragma once

#include "platform/Facilities.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// Notifications shown by the desktop on the application's behalf. Each carries an
// identifier of the application's choosing ("pomodoro.complete", "deploy.…",
// "release.…"); posting again under the same identifier replaces the one shown.
// Nothing here fails: a desktop without a notification service simply shows nothing.
class LocalNotifications
{
public:
    virtual ~LocalNotifications() = default;

    // Whether the user lets the application show notifications. Asking again is
    // harmless; only the first request may involve the user.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // Shows a notification now, replacing the one shown under `identifier`. Title and
    // body are plain text, shown as they are whatever the desktop reads in them.
    virtual void post(const QString &identifier, const QString &title, const QString &body) = 0;
    // Takes the notification shown under `identifier` away; nothing shown is not an error.
    virtual void remove(const QString &identifier) = 0;
};

// The desktop's notification service, or an in-memory store.
[[nodiscard]] std::unique_ptr<LocalNotifications> makeLocalNotifications(Facilities facilities);
