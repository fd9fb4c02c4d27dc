/*
 * Builds each product address once from the configured site root and caches it in a function-local
 * static. If the result is not a valid http or https URL, the process ends at its first use.
 */
#include "core/AppLinks.h"

namespace {

QUrl validUrl(const QString &text)
{
    QUrl url(text, QUrl::StrictMode);
    // A bad address is a build misconfiguration, not something a user can mend.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        qFatal("Invalid product web address: %s", qPrintable(text));
    return url;
}

QString site()
{
    QString root = QStringLiteral(VARNELO_WEBSITE_URL);
    // Strips trailing slashes so that appending "/privacy" never produces a double slash.
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

} // namespace

const QUrl &AppLinks::website()
{
    static const QUrl url = validUrl(site() + QLatin1Char('/'));
    return url;
}

const QUrl &AppLinks::privacy()
{
    static const QUrl url = validUrl(site() + QStringLiteral("/privacy"));
    return url;
}

const QUrl &AppLinks::terms()
{
    static const QUrl url = validUrl(site() + QStringLiteral("/terms"));
    return url;
}
