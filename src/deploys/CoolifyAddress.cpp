#include "deploys/CoolifyAddress.h"

#include "deploys/DeployAPIError.h"

#include <QStringList>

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
    if (scheme == QLatin1String("https") || allowsInsecureHttp(host))
        return url;
    return std::nullopt;
}

QUrl validatedBaseUrl(const QString &fieldText)
{
    if (const auto url = normalizedBaseUrl(fieldText))
        return *url;
    const QUrl raw(fieldText.trimmed(), QUrl::StrictMode);
    if (raw.isValid() && raw.scheme() == QLatin1String("http") && !raw.host().isEmpty() &&
        !allowsInsecureHttp(raw.host(QUrl::FullyEncoded)))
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
    const QStringList pieces = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() != 4)
        return false;
    QList<qint64> numbers;
    for (const QString &piece : pieces) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok, 10);
        if (!ok)
            return false;
        numbers.append(number);
    }
    if (numbers[0] == 10 || numbers[0] == 127)
        return true;
    if (numbers[0] == 172 && numbers[1] >= 16 && numbers[1] <= 31)
        return true;
    return numbers[0] == 192 && numbers[1] == 168;
}

std::optional<QString> transportWarning(const QString &fieldText)
{
    const auto url = normalizedBaseUrl(fieldText);
    if (url && url->scheme() == QLatin1String("http"))
        return QStringLiteral("Your token is sent unencrypted on this network.");
    return std::nullopt;
}

} // namespace CoolifyAddress
