#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The hosting platforms whose deployments are watched. The declaration order is the
// order of everything that lists them: the poll, the settings and the menu-bar pills.
enum class DeployPlatform { vercel, netlify, cloudflarePages, railway, render, digitalOcean, heroku, coolify };

inline size_t qHash(DeployPlatform platform, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(platform), seed);
}

// The one extra, non-secret setting a platform needs besides its token.
struct DeployPlatformField {
    QString key;
    QString label;
    QString placeholder;
    bool isRequired = false;

    bool operator==(const DeployPlatformField &) const = default;
};

namespace DeployPlatforms {

// Every platform, in declaration order.
[[nodiscard]] const QList<DeployPlatform> &all();

// The stored value: the platform's name as saved and used in identifiers ("cloudflarePages").
[[nodiscard]] QString storedValue(DeployPlatform platform);
// Only an exact, case-sensitive stored value names a platform.
[[nodiscard]] std::optional<DeployPlatform> fromStoredValue(const QString &text);
[[nodiscard]] QString displayName(DeployPlatform platform);
// The symbol of the platform's settings chip and menu-bar pill.
[[nodiscard]] QString symbolName(DeployPlatform platform);
// The secret-store account of the platform's API token: the stored value and ".apiToken".
[[nodiscard]] QString tokenAccount(DeployPlatform platform);
[[nodiscard]] std::optional<DeployPlatformField> field(DeployPlatform platform);
// The most characters a token and a field (an address, an id) may have: far above any
// real one, so only a mistaken paste meets them.
inline constexpr qsizetype tokenLimit = 16384;
inline constexpr qsizetype fieldLimit = 4096;
// The preference key of the platform's field ("vercel.teamID"); none without a field.
[[nodiscard]] std::optional<QString> fieldDefaultsKey(DeployPlatform platform);
// The platform's dashboard; for Coolify the user's own server, none when its address is unusable.
[[nodiscard]] std::optional<QUrl> dashboardUrl(DeployPlatform platform, const std::optional<QString> &fieldValue);

// The platform's normal poll interval in seconds; an unforced poll waits one second less.
[[nodiscard]] double pollInterval(DeployPlatform platform);
[[nodiscard]] double minimumGap(DeployPlatform platform);

// A field value trimmed of white space and line breaks; none when nothing is left.
[[nodiscard]] std::optional<QString> trimmedField(const std::optional<QString> &fieldValue);

} // namespace DeployPlatforms
