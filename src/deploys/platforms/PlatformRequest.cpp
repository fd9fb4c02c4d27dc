/*
 * Helpers that build request URLs from a base, path segments and query items, and that vet links
 * for the browser.
 */
#include "deploys/platforms/PlatformRequest.h"

#include <algorithm>

namespace PlatformRequest {

QUrl withSegments(const QUrl &base, const QStringList &segments)
{
    // Trailing slashes are dropped first, so a base path of /v1/ plus {sites} gives /v1/sites, not
    // /v1//sites. The path is read fully encoded so escapes already in the base survive setPath in
    // strict mode.
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (const QString &segment : segments)
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    QUrl url = base;
    url.setPath(path, QUrl::StrictMode);
    return url;
}

QUrl withQuery(QUrl url, const QueryItems &items)
{
    // With no items, any query the URL already carried is removed.
    if (items.isEmpty()) {
        url.setQuery(QString());
        return url;
    }
    QStringList pairs;
    pairs.reserve(items.size());
    for (const auto &[name, value] : items)
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value)));
    url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QueryItems sortedByName(QueryItems items)
{
    // The sort is stable, so repeated names keep their relative order.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return items;
}

std::optional<QUrl> webLink(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

} // namespace PlatformRequest
