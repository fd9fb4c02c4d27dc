#pragma once

#include "usage/JSONLineChannel.h"

#include <QCoroTask>
#include <QJsonObject>

#include <memory>
#include <optional>

// The request and reply layer over one conversation with the Codex CLI in its
// application-server mode: the handshake, numbered requests, replies picked out of the
// interleaved output by id, and notifications picked out by method. It neither owns nor
// ends the child; whoever started it does. One task uses a session at a time; copies
// share the channel and the lines read ahead.
class CodexSession
{
public:
    // Sends initialize (id 1), waits for its reply and sends "initialized".
    static QCoro::Task<CodexSession> open(std::shared_ptr<JSONLineChannel> channel, QString clientVersion);

    // Sends one request and returns its id; ids are never reused, not even after a failed
    // send. A request the tool no longer reads is not an error here: its result() is.
    // Throws JSONLineProcess::EncodingError.
    qint64 request(const QString &method, const QJsonObject &params);
    // The reply's "result" (empty when it has none). Throws protocolError for an error
    // reply, or when the reply cannot come (the output ended first, or the tool refused
    // the request): then with the end of the diagnostics, read once the tool is gone.
    QCoro::Task<QJsonObject> result(qint64 id);
    // The next notification of `method`'s "params"; none when the output ends first.
    QCoro::Task<std::optional<QJsonObject>> notification(QString method);

    [[nodiscard]] std::shared_ptr<JSONLineChannel> channel() const { return m_channel; }

    // The text of an error reply: its "message", or "request failed"; none for a reply without an "error" object.
    [[nodiscard]] static std::optional<QString> errorMessage(const QJsonObject &response);

private:
    explicit CodexSession(std::shared_ptr<JSONLineChannel> channel);

    // Writes one line; a write the tool refuses marks the requests from `firstUnanswered` on.
    void send(const QJsonObject &message, qint64 firstUnanswered);

    std::shared_ptr<JSONLineChannel> m_channel;
    JSONLineReader m_reader;
    std::shared_ptr<qint64> m_nextID = std::make_shared<qint64>(1);
    std::shared_ptr<std::optional<qint64>> m_unansweredFrom = std::make_shared<std::optional<qint64>>();
};
