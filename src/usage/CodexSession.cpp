/*
 * Speaks a numbered request and reply protocol over one line channel. open() sends initialize and
 * waits for its reply before the initialized notice. request() hands out ids from a counter that
 * all copies share, result() picks the reply with that id out of the shared reader, and
 * notification() picks the next line of a given method. When a write fails, the first unanswered
 * id is recorded, so result() for that id or a later one reads the diagnostics instead of waiting
 * for a reply that cannot come.
 */
#include "usage/CodexSession.h"

#include "usage/ChildProcess.h"
#include "usage/UsageModel.h"

#include <cmath>

// m_reader is built from m_channel, not from the parameter, which has already been moved from;
// this relies on m_channel being declared before m_reader.
CodexSession::CodexSession(std::shared_ptr<JSONLineChannel> channel)
    : m_channel(std::move(channel))
    , m_reader(m_channel->lines())
{}

QCoro::Task<CodexSession> CodexSession::open(std::shared_ptr<JSONLineChannel> channel, QString clientVersion)
{
    CodexSession session(std::move(channel));
    const qint64 id =
        session.request(QStringLiteral("initialize"),
                        {{QStringLiteral("clientInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("varnelo")},
                                                                    {QStringLiteral("version"), clientVersion}}}});
    auto waiting = session.result(id);
    co_await std::move(waiting);
    // The id passed is the next one to be handed out: if this write fails, every later request is
    // marked unanswered, while initialize's reply has already arrived.
    session.send({{QStringLiteral("method"), QStringLiteral("initialized")}}, *session.m_nextID);
    co_return session;
}

qint64 CodexSession::request(const QString &method, const QJsonObject &params)
{
    // Post-increment: the first request on a new session gets 1, and the counter advances even
    // when the send below fails.
    const qint64 id = (*m_nextID)++;
    send({{QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}}, id);
    return id;
}

void CodexSession::send(const QJsonObject &message, qint64 firstUnanswered)
{
    try {
        m_channel->send(message);
    } catch (const ChildProcess::WriteError &) {
        // The tool no longer reads: nothing from this request on is answered, and the
        // reason is for result() to find in what the tool wrote before it went.
        if (!*m_unansweredFrom)
            *m_unansweredFrom = firstUnanswered;
    }
}

std::optional<QString> CodexSession::errorMessage(const QJsonObject &response)
{
    const QJsonValue error = response.value(QStringLiteral("error"));
    if (!error.isObject())
        return std::nullopt;
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    return message.isString() ? message.toString() : QStringLiteral("request failed");
}

QCoro::Task<QJsonObject> CodexSession::result(qint64 id)
{
    std::optional<QJsonObject> reply;
    // With unanswered marked from 3, result(2) still waits for its reply, while result(3) and
    // later go straight to the diagnostics.
    if (!*m_unansweredFrom || id < **m_unansweredFrom) {
        auto waiting = m_reader.next([id](const QJsonObject &line) {
            // A line with a "method" is a request or notification from the tool, even when it
            // carries the same id, so it is never taken as the reply.
            const QJsonValue value = line.value(QStringLiteral("id"));
            // Compared as numbers: 2.0 is 2, the string "2" is not.
            return value.isDouble() && value.toDouble() == double(id) && !line.contains(QStringLiteral("method"));
        });
        reply = co_await std::move(waiting);
    }
    if (!reply) {
        auto ending = JSONLineChannel::diagnosticsAfterEnd(m_channel);
        const QString diagnostics = co_await std::move(ending);
        // Only the last 300 characters of the diagnostics go into the message.
        throw UsageError::protocolError(diagnostics.isEmpty() ? QStringLiteral("codex exited before answering")
                                                              : diagnostics.right(300));
    }
    if (const std::optional<QString> message = errorMessage(*reply))
        throw UsageError::protocolError(*message);
    co_return reply->value(QStringLiteral("result")).toObject();
}

QCoro::Task<std::optional<QJsonObject>> CodexSession::notification(QString method)
{
    auto waiting = m_reader.next([method](const QJsonObject &line) {
        // A line with an "id" is a request from the tool, not a notification.
        return line.value(QStringLiteral("method")) == QJsonValue(method) && !line.contains(QStringLiteral("id"));
    });
    const std::optional<QJsonObject> line = co_await std::move(waiting);
    if (!line)
        co_return std::nullopt;
    co_return line->value(QStringLiteral("params")).toObject();
}
