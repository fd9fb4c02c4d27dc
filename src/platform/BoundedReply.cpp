#include "platform/BoundedReply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

std::shared_ptr<const BoundedReply::Body> BoundedReply::read(QNetworkReply *reply, qint64 limit)
{
    auto body = std::make_shared<Body>();
    const auto take = [reply, body, limit] {
        if (body->exceeded)
            return;
        // Never more than one byte past the limit is kept, however much has arrived.
        body->bytes += reply->read(limit + 1 - body->bytes.size());
        if (body->bytes.size() > limit) {
            body->exceeded = true;
            body->bytes.truncate(limit);
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, body, limit] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!body->exceeded && length.isValid() && length.toLongLong() > limit) {
            body->exceeded = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    // Connected before any caller's own wait on `finished`, so the body is whole by then.
    QObject::connect(reply, &QNetworkReply::finished, reply, take);
    return body;
}
