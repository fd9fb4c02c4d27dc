#include "platform/PreferenceDomains.h"

#include <QMutex>

namespace {

// Linux desktops keep no per-application preference domains of the kind the
// system reads (Finder's, the global interface style), so every value is absent.
class AbsentPreferenceDomains final : public PreferenceDomains
{
public:
    [[nodiscard]] std::optional<QVariant> copyValue(const QString &, const QString &) const override
    {
        return std::nullopt;
    }
};

// Reads may come from worker threads, so the installed domains are guarded.
QMutex s_mutex;
std::shared_ptr<const PreferenceDomains> s_installed;

} // namespace

std::shared_ptr<const PreferenceDomains> PreferenceDomains::current()
{
    static const auto platform = std::make_shared<const AbsentPreferenceDomains>();
    QMutexLocker lock(&s_mutex);
    return s_installed ? s_installed : platform;
}

void PreferenceDomains::install(std::shared_ptr<const PreferenceDomains> domains)
{
    QMutexLocker lock(&s_mutex);
    s_installed = std::move(domains);
}
