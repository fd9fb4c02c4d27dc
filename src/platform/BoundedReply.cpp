#include "platform/BoundedReply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace {

// How much Qt may hold of an answer that has not been read yet. Without a bound, the
// network thread takes all a fast server sends and queues it for this thread, which
// holds back its notices of new data while more is queued: a flooding server then fills
// memory long before the limit below is ever checked.
constexpr qint64 readAhead = 64 * 1024;

} // namespace

std::shared_ptr<const BoundedReply::Body> BoundedReply::read(QNetworkReply *reply, qint64 limit)
{
    reply->setReadBufferSize(readAhead);
    auto body = std::make_shared<Body>();
    const auto take = [reply, body, limit] {
        if (body->exceeded)
            return;
        // Never more than one byte past the limit is kept, however much has arrived. Only
        // what is there is asked for: a read allocates the whole size it is given.
        while (reply->isOpen() && body->bytes.size() <= limit) {
            const qint64 available = reply->bytesAvailable();
            if (available <= 0)
                break;
            const QByteArray piece = reply->read(std::min<qint64>(available, limit + 1 - body->bytes.size()));
            if (piece.isEmpty())
                break;
            body->bytes += piece;
        }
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
