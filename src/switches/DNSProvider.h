#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The DNS configurations the Network card offers. `custom` is any configuration
// that is neither empty nor exactly one of the two public lists.
enum class DNSProvider { google, cloudflare, systemDefault, custom };

namespace DNSProviders {

inline constexpr std::array<DNSProvider, 4> allCases = {DNSProvider::google, DNSProvider::cloudflare,
                                                        DNSProvider::systemDefault, DNSProvider::custom};

[[nodiscard]] QString rawValue(DNSProvider provider);
[[nodiscard]] std::optional<DNSProvider> fromRawValue(const QString &rawValue);
// The servers a change to this provider writes, in order; empty for the two that
// let the network's own servers apply.
[[nodiscard]] QStringList servers(DNSProvider provider);
// The provider a service's configured servers amount to; their order does not matter.
[[nodiscard]] DNSProvider matching(QStringList configuredServers);

} // namespace DNSProviders

Q_DECLARE_METATYPE(DNSProvider)
