#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The address of the user's own Coolify server, typed into the platform's one field.
// Plain http is accepted only for hosts on the user's own machine or private network.
namespace CoolifyAddress {

// The base URL the field text makes (https assumed when no scheme is typed, never a
// trailing "/"), or none when it makes no usable address.
[[nodiscard]] std::optional<QUrl> normalizedBaseUrl(const QString &fieldText);
// As normalizedBaseUrl, but throws DeployAPIError insecureURL or invalidURL (coolify)
// for text it refuses.
[[nodiscard]] QUrl validatedBaseUrl(const QString &fieldText);
// localhost, ::1, *.local and the private IPv4 ranges, the latter only as canonical
// dotted-decimal addresses.
[[nodiscard]] bool allowsInsecureHttp(const QString &host);
// "Your token is sent unencrypted on this network." for an accepted plain-http address.
[[nodiscard]] std::optional<QString> transportWarning(const QString &fieldText);

} // namespace CoolifyAddress
