#pragma once

#include "deploys/DeployAPIError.h"
#include "deploys/DeployJson.h"
#include "deploys/DeployPlatform.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

// Addresses and decoding shared by the platform clients.
namespace PlatformRequest {

using QueryItems = QList<std::pair<QString, QString>>;

// `base` with `segments` appended below its own path, each percent-encoded as one path
// segment: an id holding "/", "?" or "#" stays inside its segment.
[[nodiscard]] QUrl withSegments(const QUrl &base, const QStringList &segments);

// `url` with `items` as its query, in the order given. Names and values are
// percent-encoded as query values, so "+", "/", "=", "&" and "#" arrive as %2B, %2F,
// %3D, %26 and %23 (a Base64 cursor reaches the platform unchanged). No items, no "?".
[[nodiscard]] QUrl withQuery(QUrl url, const QueryItems &items);

// The items sorted ascending by name.
[[nodiscard]] QueryItems sortedByName(QueryItems items);

// A link for the browser made from text a platform sent (or built from it): only an
// http or https URL with a host; none for any other text.
[[nodiscard]] std::optional<QUrl> webLink(const QString &text);

// Runs `decode`, turning a JSON shape error into invalidResponse for `platform`.
template <typename Decode> auto decoded(DeployPlatform platform, Decode decode) -> decltype(decode())
{
    try {
        return decode();
    } catch (const JsonShapeError &) {
        throw DeployAPIError::invalidResponse(platform);
    }
}

// Every element of `value`, which must be an array, through `read`.
template <typename Read> auto listOf(const QJsonValue &value, Read read) -> QList<decltype(read(QJsonValue()))>
{
    QList<decltype(read(QJsonValue()))> list;
    const QJsonArray array = DeployJson::array(value);
    list.reserve(array.size());
    for (const QJsonValue &element : array)
        list.append(read(element));
    return list;
}

} // namespace PlatformRequest
