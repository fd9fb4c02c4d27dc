#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class QNetworkReply;

// Reads an answer from outside as it arrives and stops it once it grows past a limit,
// whatever its status: an error page or a redirect with an endless body must not fill
// memory any more than a success can. Qt's own buffers are bounded too (the reply's read
// buffer, drained as data comes), so however fast a server sends, little more than the
// limit is ever held. Attach it right after the request is sent, before the event loop
// turns; the reply keeps it alive.
class BoundedReply
{
public:
    struct Body {
        QByteArray bytes;
        // The announced length or the bytes received went past the limit; the reply was
        // aborted and `bytes` holds only what came before.
        bool exceeded = false;
    };

    // The body as read so far; complete once the reply has finished.
    [[nodiscard]] static std::shared_ptr<const Body> read(QNetworkReply *reply, qint64 limit);
};
