#pragma once

#include "platform/TrayHosts.h"

#include <QDBusConnection>
#include <QString>

// Stands in for the desktop's trays: the test says which is there, when, and on which bus
// connection a StatusNotifier item is shown (none reached until it says).
class FakeTrayHosts : public TrayHosts
{
public:
    explicit FakeTrayHosts(const QDBusConnection &bus = QDBusConnection(QString()))
        : TrayHosts(nullptr)
    {
        setBus(bus);
    }
    // `busAwaited`: the trays' bus did not answer at launch and is still waited for.
    void set(Kind available, bool known = true, bool busAwaited = false)
    {
        report(available, known, false, busAwaited);
    }
    void showItemsOn(const QDBusConnection &bus) { setBus(bus); }
};
