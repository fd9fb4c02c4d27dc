/*
 * Maps each DeployPlatform to its fixed facts (stored value, display name, symbol name, poll
 * interval) through one table indexed by the enum's integer value. The token account, the field's
 * preference key, the dashboard address and the minimum poll gap are all derived from those facts.
 * The table's rows must stay in the enum's declaration order, because factsOf indexes it directly
 * and all() lists platforms in row order.
 */
#include "deploys/DeployPlatform.h"

#include "deploys/CoolifyAddress.h"

#include <array>

namespace {

// One table row; pollInterval is in seconds.
struct PlatformFacts {
    DeployPlatform platform;
    const char *storedValue;
    const char *displayName;
    const char *symbolName;
    double pollInterval;
};

// Row i must describe enum value i, since factsOf indexes by the enum's integer value. A new
// platform needs a row here and a larger count in the array type.
constexpr std::array<PlatformFacts, 8> facts{{
    {DeployPlatform::vercel, "vercel", "Vercel", "triangle", 15},
    {DeployPlatform::netlify, "netlify", "Netlify", "diamond", 30},
    {DeployPlatform::cloudflarePages, "cloudflarePages", "Cloudflare", "cloud", 15},
    {DeployPlatform::railway, "railway", "Railway", "tram", 60},
    {DeployPlatform::render, "render", "Render", "square.stack.3d.up", 30},
    {DeployPlatform::digitalOcean, "digitalOcean", "DigitalOcean", "drop", 15},
    {DeployPlatform::heroku, "heroku", "Heroku", "hexagon", 60},
    {DeployPlatform::coolify, "coolify", "Coolify", "shippingbox", 15},
}};

const PlatformFacts &factsOf(DeployPlatform platform)
{
    // at() throws std::out_of_range for a value past the table's end instead of reading outside
    // it.
    return facts.at(static_cast<std::size_t>(platform));
}

} // namespace

namespace DeployPlatforms {

const QList<DeployPlatform> &all()
{
    // Built once, on the first call, from the table's rows, so its order is the table's order.
    static const QList<DeployPlatform> platforms = [] {
        QList<DeployPlatform> list;
        for (const auto &entry : facts)
            list.append(entry.platform);
        return list;
    }();
    return platforms;
}

QString storedValue(DeployPlatform platform)
{
    return QString::fromLatin1(factsOf(platform).storedValue);
}

std::optional<DeployPlatform> fromStoredValue(const QString &text)
{
    // A linear search over the rows with an exact, case-sensitive comparison, so "Vercel" or "
    // vercel" gives none.
    for (const auto &entry : facts) {
        if (text == QLatin1String(entry.storedValue))
            return entry.platform;
    }
    return std::nullopt;
}

QString displayName(DeployPlatform platform)
{
    return QString::fromLatin1(factsOf(platform).displayName);
}

QString symbolName(DeployPlatform platform)
{
    return QString::fromLatin1(factsOf(platform).symbolName);
}

QString tokenAccount(DeployPlatform platform)
{
    // For example, cloudflarePages gives "cloudflarePages.apiToken".
    return storedValue(platform) + QStringLiteral(".apiToken");
}

std::optional<DeployPlatformField> field(DeployPlatform platform)
{
    // Only three platforms have a field. The rest return none, which also makes fieldDefaultsKey
    // and the field-length check in saveConfiguration skip them.
    switch (platform) {
    case DeployPlatform::vercel:
        return DeployPlatformField{QStringLiteral("teamID"), QStringLiteral("Team ID"),
                                   QStringLiteral("Optional \u2014 team_\u2026 for a team account"), false};
    case DeployPlatform::cloudflarePages:
        return DeployPlatformField{QStringLiteral("accountID"), QStringLiteral("Account ID"),
                                   QStringLiteral("From the dashboard URL"), true};
    case DeployPlatform::coolify:
        return DeployPlatformField{QStringLiteral("baseURL"), QStringLiteral("Coolify URL"),
                                   QStringLiteral("https://coolify.example.com"), true};
    default:
        return std::nullopt;
    }
}

std::optional<QString> fieldDefaultsKey(DeployPlatform platform)
{
    const auto platformField = field(platform);
    if (!platformField)
        return std::nullopt;
    // For example, cloudflarePages gives "cloudflarePages.accountID".
    return storedValue(platform) + QLatin1Char('.') + platformField->key;
}

std::optional<QUrl> dashboardUrl(DeployPlatform platform, const std::optional<QString> &fieldValue)
{
    QString text;
    switch (platform) {
    case DeployPlatform::vercel:
        text = QStringLiteral("https://vercel.com/dashboard");
        break;
    case DeployPlatform::netlify:
        text = QStringLiteral("https://app.netlify.com");
        break;
    case DeployPlatform::cloudflarePages:
        // The field value is placed in the path as given. Without a value the account segment is
        // empty, and the strict parse below decides whether the result is used.
        text = QStringLiteral("https://dash.cloudflare.com/") + fieldValue.value_or(QString()) +
               QStringLiteral("/workers-and-pages");
        break;
    case DeployPlatform::railway:
        text = QStringLiteral("https://railway.com/dashboard");
        break;
    case DeployPlatform::render:
        text = QStringLiteral("https://dashboard.render.com");
        break;
    case DeployPlatform::digitalOcean:
        text = QStringLiteral("https://cloud.digitalocean.com/apps");
        break;
    case DeployPlatform::heroku:
        text = QStringLiteral("https://dashboard.heroku.com/apps");
        break;
    case DeployPlatform::coolify:
        if (!fieldValue)
            return std::nullopt;
        // The coolify dashboard is the user's own server, so its address comes from CoolifyAddress
        // and not from the strict parse below.
        return CoolifyAddress::normalizedBaseUrl(*fieldValue);
    }
    // StrictMode makes text with characters not allowed in a URL invalid, such as a space pasted
    // into the account id, and then no dashboard is offered.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

double pollInterval(DeployPlatform platform)
{
    return factsOf(platform).pollInterval;
}

double minimumGap(DeployPlatform platform)
{
    // For example, a 30 s interval gives 29 s. performRefresh skips an unforced poll of a platform
    // polled more recently than this.
    return pollInterval(platform) - 1;
}

std::optional<QString> trimmedField(const std::optional<QString> &fieldValue)
{
    // A missing value and a value of only white space both give none, so callers need only test
    // has_value.
    if (!fieldValue)
        return std::nullopt;
    const QString trimmed = fieldValue->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace DeployPlatforms
