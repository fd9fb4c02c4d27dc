/*
 * Converts DNSProvider to and from its stored name, gives the servers each provider writes, and
 * sorts a configured server list into a provider. fromRawValue inverts rawValue by trying every
 * case, so the names must stay distinct. matching compares sorted copies, so server order does not
 * count.
 */
#include "switches/DNSProvider.h"

QString DNSProviders::rawValue(DNSProvider provider)
{
    switch (provider) {
    case DNSProvider::google:
        return QStringLiteral("google");
    case DNSProvider::cloudflare:
        return QStringLiteral("cloudflare");
    case DNSProvider::systemDefault:
        return QStringLiteral("systemDefault");
    case DNSProvider::custom:
        return QStringLiteral("custom");
    }
    // Reached only for a value outside the enum.
    return {};
}

std::optional<DNSProvider> DNSProviders::fromRawValue(const QString &rawValue)
{
    for (DNSProvider provider : allCases) {
        if (DNSProviders::rawValue(provider) == rawValue)
            return provider;
    }
    // An unknown or empty name yields no provider.
    return std::nullopt;
}

QStringList DNSProviders::servers(DNSProvider provider)
{
    switch (provider) {
    case DNSProvider::google:
        return {QStringLiteral("8.8.8.8"), QStringLiteral("8.8.4.4")};
    case DNSProvider::cloudflare:
        return {QStringLiteral("1.1.1.1"), QStringLiteral("1.0.0.1")};
    case DNSProvider::systemDefault:
    case DNSProvider::custom:
        return {};
    }
    return {};
}

DNSProvider DNSProviders::matching(QStringList configuredServers)
{
    if (configuredServers.isEmpty())
        return DNSProvider::systemDefault;
    configuredServers.sort();
    for (DNSProvider provider : {DNSProvider::google, DNSProvider::cloudflare}) {
        QStringList known = servers(provider);
        known.sort();
        if (configuredServers == known)
            return provider;
    }
    return DNSProvider::custom;
}
