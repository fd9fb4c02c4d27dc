#include "deploys/CoolifyAddress.h"

#include "deploys/DeployAPIError.h"

#include <QStringList>

#include <algorithm>

namespace {

bool hostCharactersAllowed(const QString &host)
{
    for (const QChar c : host) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                        c == QLatin1Char('-') || c == QLatin1Char(':');
        if (!ok)
            return false;
    }
    return true;
}

// An IPv4 address written the one canonical way: four decimal numbers from 0 to 255,
// without sign or leading zero. Resolvers read other spellings ("010.0.0.1" as octal,
// "0x0a", "10.1", "10.0.0.256" as a name to look up) as some other, maybe public, host.
bool isCanonicalIPv4(const QString &host)
{
    const QStringList pieces = host.split(QLatin1Char('.'));
    if (pieces.size() != 4)
        return false;
    for (const QString &piece : pieces) {
        if (piece.isEmpty() || piece.size() > 3 || (piece.size() > 1 && piece.startsWith(QLatin1Char('0'))))
            return false;
        for (const QChar c : piece) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (piece.toInt() > 255)
            return false;
    }
    return true;
}

// The host as typed: after "://", before any "/", "?" or "#", without user info or port.
QString typedHost(const QString &text)
{
    const qsizetype scheme = text.indexOf(QStringLiteral("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    qsizetype end = text.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(stop, start);
        if (at >= 0)
            end = std::min(end, at);
    }
    QString authority = text.mid(start, end - start);
    const qsizetype userInfo = authority.lastIndexOf(QLatin1Char('@'));
    if (userInfo >= 0)
        authority = authority.mid(userInfo + 1);
    const qsizetype port = authority.lastIndexOf(QLatin1Char(':'));
    if (port >= 0 && !authority.contains(QLatin1Char(']')))
        authority.truncate(port);
    return authority.toLower();
}

// Whether `url`, parsed from `text`, may be used over plain http. The URL parser turns an
// octal, hex or short IPv4 spelling into the address it stands for; such a spelling is
// refused, so the address the user typed is the one the token goes to.
bool plainHttpAllowed(const QString &text, const QUrl &url)
{
    const QString host = url.host(QUrl::FullyEncoded);
    if (!CoolifyAddress::allowsInsecureHttp(host))
        return false;
    return !isCanonicalIPv4(host) || typedHost(text) == host;
}

} // namespace

namespace CoolifyAddress {

std::optional<QUrl> normalizedBaseUrl(const QString &fieldText)
{
    QString text = fieldText.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("https://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty() || !hostCharactersAllowed(host))
        return std::nullopt;
    if (scheme == QLatin1String("https") || plainHttpAllowed(text, url))
        return url;
    return std::nullopt;
}

QUrl validatedBaseUrl(const QString &fieldText)
{
    if (const auto url = normalizedBaseUrl(fieldText))
        return *url;
    const QUrl raw(fieldText.trimmed(), QUrl::StrictMode);
    if (raw.isValid() && raw.scheme() == QLatin1String("http") && !raw.host().isEmpty() &&
        !plainHttpAllowed(fieldText.trimmed(), raw))
        throw DeployAPIError::insecureURL(DeployPlatform::coolify);
    throw DeployAPIError::invalidURL(DeployPlatform::coolify);
}

bool allowsInsecureHttp(const QString &host)
{
    QString name = host;
    while (name.startsWith(QLatin1Char('[')) || name.startsWith(QLatin1Char(']')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('[')) || name.endsWith(QLatin1Char(']')))
        name.chop(1);
    name = name.toLower();
    if (name == QLatin1String("localhost") || name == QLatin1String("::1") || name.endsWith(QLatin1String(".local")))
        return true;
    if (!isCanonicalIPv4(name))
        return false;
    const QStringList pieces = name.split(QLatin1Char('.'));
    const int first = pieces[0].toInt();
    const int second = pieces[1].toInt();
    if (first == 10 || first == 127)
        return true;
    if (first == 172 && second >= 16 && second <= 31)
        return true;
    return first == 192 && second == 168;
}

std::optional<QString> transportWarning(const QString &fieldText)
{
    const auto url = normalizedBaseUrl(fieldText);
    if (url && url->scheme() == QLatin1String("http"))
        return QStringLiteral("Your token is sent unencrypted on this network.");
    return std::nullopt;
}

} // namespace CoolifyAddress
