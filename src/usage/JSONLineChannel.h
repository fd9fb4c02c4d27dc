#pragma once

#include "platform/UserError.h"
#include "usage/AsyncSupport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ProcessChannel;

// A conversation of one JSON object per line with a running tool.
class JSONLineChannel
{
public:
    virtual ~JSONLineChannel() = default;

    // The JSON objects of standard output, in order; one consumer. Decoding keeps pace
    // with the consumer rather than running ahead of it.
    [[nodiscard]] virtual AsyncQueue<QJsonObject> lines() const = 0;
    // For error messages: the standard-error tail and the recent lines that were not JSON objects.
    [[nodiscard]] virtual QString diagnostics() const = 0;
    // Writes one object as one line. Throws JSONLineProcess::EncodingError or the child's write error.
    virtual void send(const QJsonObject &object) = 0;
    // Ends the child (its escalating termination); its output is no longer read, so the
    // lines end at once. Calling it again waits for the same end.
    virtual QCoro::Task<> close() = 0;

    // For a conversation that can no longer be answered (its output ended, or its input
    // refused a request): ends the child and returns the diagnostics once it is gone. A
    // tool that writes its error and exits closes its three pipes at once, and the app
    // may notice any of them first; only after the exit is its standard error all read.
    static QCoro::Task<QString> diagnosticsAfterEnd(std::shared_ptr<JSONLineChannel> channel);
};

// Starts a tool and opens a channel to it: executable path, arguments, extra environment.
// Throws the launch error.
using JSONLineChannelFactory = std::function<std::shared_ptr<JSONLineChannel>(
    const QString &executable, const QStringList &arguments, const QMap<QString, QString> &extraEnvironment)>;

// Cuts a byte stream into lines at line feeds, dropping one carriage return before
// each and skipping empty lines. Only the unfinished rest is bounded.
class LineSplitter
{
public:
    // The unfinished rest grew past the limit; it was dropped.
    struct Overflow {
    };

    explicit LineSplitter(qsizetype limit)
        : m_limit(limit)
    {}

    // The lines this chunk finished. Throws Overflow (and returns none of them).
    QList<QByteArray> append(const QByteArray &chunk);
    // The unfinished rest, if any, as the last line.
    std::optional<QByteArray> flush();

private:
    qsizetype m_limit;
    QByteArray m_buffer;
};

// The channel over a running ChildProcess: a reader cuts its output into lines, passes
// on the JSON objects and keeps the other lines (the last 20) as notes for error messages.
// A line past the line limit ends the lines and the reading at once, and the child is
// ended; output the child writes meanwhile is never read. Releasing the channel does not
// stop the child; close() does.
class JSONLineProcess : public JSONLineChannel
{
public:
    static constexpr qsizetype defaultLineLimit = 1048576;
    static constexpr qsizetype noteLimit = 20;

    // The object holds a number JSON cannot carry.
    class EncodingError : public UserError
    {
    public:
        EncodingError();
    };

    // Takes over the child's output (its only consumer from now on) and starts reading.
    JSONLineProcess(std::shared_ptr<ProcessChannel> child, qsizetype lineLimit);

    // Starts children with ChildProcess::launch on `clock` and opens a channel with the 1 MiB line limit.
    [[nodiscard]] static JSONLineChannelFactory launcher(Clock &clock);

    [[nodiscard]] AsyncQueue<QJsonObject> lines() const override { return m_state->lines; }
    [[nodiscard]] QString diagnostics() const override;
    void send(const QJsonObject &object) override;
    QCoro::Task<> close() override;

    [[nodiscard]] QStringList notes() const { return m_state->notes; }

private:
    struct State {
        std::shared_ptr<ProcessChannel> child;
        AsyncQueue<QJsonObject> lines;
        QStringList notes;
        qsizetype lineLimit = defaultLineLimit;
        AsyncResult<bool> closed;
        bool closing = false;
    };

    static QCoro::Task<> read(std::shared_ptr<State> state);
    static void route(State &state, const QByteArray &line);
    static void addNote(State &state, const QString &note);
    static QCoro::Task<> closeChild(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

// Waits for the next line of a channel that matches, keeping the others (the last 200)
// for later requests, such as a notification that arrives before an earlier reply.
class JSONLineReader
{
public:
    static constexpr qsizetype pendingLimit = 200;

    explicit JSONLineReader(AsyncQueue<QJsonObject> lines)
        : m_lines(std::move(lines))
    {}

    // The next matching line, from the kept ones first; none when the stream has ended.
    QCoro::Task<std::optional<QJsonObject>> next(std::function<bool(const QJsonObject &)> matches);

    [[nodiscard]] qsizetype pendingCount() const { return qsizetype(m_pending->size()); }

private:
    AsyncQueue<QJsonObject> m_lines;
    // Shared so a copy of a reader (a copied session) sees the same lines.
    std::shared_ptr<std::deque<QJsonObject>> m_pending = std::make_shared<std::deque<QJsonObject>>();
};
