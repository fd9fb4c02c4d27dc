#include "platform/LocalNotifications.h"

#include "platform/memory/InMemoryLocalNotifications.h"

#if defined(Q_OS_LINUX)
#include "platform/linux/FreedesktopNotifications.h"
#endif

#include <memory>

namespace {

// Where the platform has no notification service implemented here, nothing is ever
// shown and the application is told so, rather than pretending.
class UnsupportedLocalNotifications : public LocalNotifications
{
public:
    QCoro::Task<bool> requestAuthorization() override { co_return false; }
    void post(const QString &, const QString &, const QString &) override {}
    void remove(const QString &) override {}
};

} // namespace

std::unique_ptr<LocalNotifications> makeLocalNotifications(Facilities facilities)
{
    if (facilities == Facilities::inMemory)
        return std::make_unique<InMemoryLocalNotifications>();
#if defined(Q_OS_LINUX)
    return std::make_unique<FreedesktopNotifications>();
#else
    return std::make_unique<UnsupportedLocalNotifications>();
#endif
}
