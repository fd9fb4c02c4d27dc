/*
 * Runs a conversation of one JSON object per line with a child process. The JSONLineProcess
 * constructor starts the read coroutine, which takes raw chunks from the child's output, cuts them
 * into lines with LineSplitter, and routes each line either onto the lines queue as an object or
 * into the bounded notes. All mutable data lives in a shared State, so reading and closing can
 * outlast the JSONLineProcess object. closeChild marks the state closing, discards output and
 * closes the queue before terminating the child, and every later close waits for the same end.
 * JSONLineReader sits on the consumer side, picking objects by a predicate and parking the rest.
 */
#include "usage/JSONLineChannel.h"

#include "usage/ChildProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

QCoro::Task<QString> JSONLineChannel::diagnosticsAfterEnd(std::shared_ptr<JSONLineChannel> channel)
{
    // Closing first lets the child exit, so the standard-error tail that diagnostics reads is
    // complete.
    auto closing = channel->close();
    co_await std::move(closing);
    co_return channel->diagnostics();
}

QList<QByteArray> LineSplitter::append(const QByteArray &chunk)
{
    // Example: buffer "ab" plus chunk "c\r\n\nde" gives "abc" (its carriage return dropped), skips
    // the empty line, and leaves "de" as the unfinished rest.
    m_buffer.append(chunk);
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype feed = m_buffer.indexOf('\n'); feed >= 0; feed = m_buffer.indexOf('\n', start)) {
        QByteArray line = m_buffer.mid(start, feed - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(std::move(line));
        start = feed + 1;
    }
    // Finished lines are removed in one step, so only the rest counts against the limit; a large
    // chunk of complete lines never overflows.
    m_buffer.remove(0, start);
    // On overflow the lines already cut from this chunk are lost with the throw.
    if (m_buffer.size() > m_limit) {
        m_buffer.clear();
        throw Overflow{};
    }
    return lines;
}

std::optional<QByteArray> LineSplitter::flush()
{
    // The buffer is emptied, so a second flush returns none.
    QByteArray line = std::exchange(m_buffer, {});
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

JSONLineProcess::EncodingError::EncodingError()
    : UserError(QStringLiteral("Couldn't write the request as JSON."))
{}

JSONLineProcess::JSONLineProcess(std::shared_ptr<ProcessChannel> child, qsizetype lineLimit)
    : m_state(std::make_shared<State>())
{
    m_state->child = std::move(child);
    m_state->lineLimit = lineLimit;
    // read gets its own reference to the state, so reading continues after this object is
    // released.
    read(m_state);
}

JSONLineChannelFactory JSONLineProcess::launcher(Clock &clock)
{
    // The clock is captured by reference; it must outlive the factory and every channel launched
    // through it.
    return [&clock](const QString &executable, const QStringList &arguments,
                    const QMap<QString, QString> &extraEnvironment) -> std::shared_ptr<JSONLineChannel> {
        return std::make_shared<JSONLineProcess>(ChildProcess::launch(clock, executable, arguments, extraEnvironment),
                                                 defaultLineLimit);
    };
}

QCoro::Task<> JSONLineProcess::read(std::shared_ptr<State> state)
{
    // The state, and with it the child, stays referenced until the output ends.
    LineSplitter splitter(state->lineLimit);
    const AsyncQueue<QByteArray> output = state->child->output();
    while (true) {
        const std::optional<QByteArray> chunk = co_await output.next();
        // None means the child's output has ended.
        if (!chunk)
            break;
        QList<QByteArray> lines;
        bool overflowed = false;
        try {
            lines = splitter.append(*chunk);
        } catch (const LineSplitter::Overflow &) {
            overflowed = true;
        }
        // The lines queue is closed by closeChild here, not at the end of read.
        if (overflowed) {
            addNote(*state,
                    QStringLiteral("CLI output line too long (over %1 bytes); stopped reading.").arg(state->lineLimit));
            auto closing = closeChild(state);
            co_await std::move(closing);
            co_return;
        }
        for (const QByteArray &line : std::as_const(lines))
            route(*state, line);
        // The next chunk is decoded only once these lines are taken: output the consumer
        // is not ready for waits as raw bytes, which the child bounds, not as objects.
        const AsyncQueue<QJsonObject> decoded = state->lines;
        co_await decoded.drained();
    }
    // A cut output gets a note instead of a flush, since its last line is incomplete.
    if (state->child->outputCut()) {
        addNote(*state,
                QStringLiteral("CLI output too long (over %1 bytes); stopped reading.").arg(ChildProcess::outputLimit));
    } else if (!state->closing) {
        // A half line cut off by a close is no reply.
        if (const std::optional<QByteArray> last = splitter.flush())
            route(*state, *last);
    }
    // Tells the consumer the stream has ended; after a close the queue is already closed.
    state->lines.close();
}

void JSONLineProcess::route(State &state, const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // Valid JSON that is not an object, such as "42" or "[1]", is kept as a note like any other
    // text.
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        state.lines.push(document.object());
        return;
    }
    addNote(state, QString::fromUtf8(line));
}

void JSONLineProcess::addNote(State &state, const QString &note)
{
    state.notes.append(note);
    // Only the newest noteLimit notes stay: the 21st note pushes out the first.
    while (state.notes.size() > noteLimit)
        state.notes.removeFirst();
}

QString JSONLineProcess::diagnostics() const
{
    // Example: tail "  boom\n" and notes "" and "x" give "boom\nx"; the error tail always comes
    // first.
    QStringList parts{m_state->child->errorTail()};
    parts.append(m_state->notes);
    QStringList kept;
    for (const QString &part : std::as_const(parts)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept.join(QLatin1Char('\n'));
}

namespace {

bool isEncodable(const QJsonValue &value)
{
    // NaN and infinities have no JSON text form.
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        return std::all_of(object.begin(), object.end(),
                           [](const auto &member) { return isEncodable(QJsonValue(member)); });
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(),
                           [](const auto &element) { return isEncodable(QJsonValue(element)); });
    }
    // Null, booleans and strings pass; only undefined fails.
    return !value.isUndefined();
}

} // namespace

void JSONLineProcess::send(const QJsonObject &object)
{
    // Checked before anything is written, so a rejected object sends no partial line.
    if (!isEncodable(object))
        throw EncodingError();
    // Compact output keeps the object on one line; the line feed ends it.
    m_state->child->write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

QCoro::Task<> JSONLineProcess::closeChild(std::shared_ptr<State> state)
{
    // Only the first call ends the child; later calls go straight to waiting.
    if (!state->closing) {
        state->closing = true;
        // Nothing more is read, or held, while the child is ended, which may take a while
        // (a child that ignores SIGTERM): its writes fail from here on, and whoever reads
        // the lines hears of their end at once.
        state->child->discardOutput();
        state->lines.close();
        auto terminating = state->child->terminate();
        co_await std::move(terminating);
        state->closed.resolve(true);
    }
    // Every caller waits on the same result, which resolves only once terminate has finished.
    const AsyncResult<bool> closed = state->closed;
    co_await closed.wait();
}

QCoro::Task<> JSONLineProcess::close()
{
    auto closing = closeChild(m_state);
    co_await std::move(closing);
}

QCoro::Task<std::optional<QJsonObject>> JSONLineReader::next(std::function<bool(const QJsonObject &)> matches)
{
    // Taken into a local so the coroutine keeps the deque alive across its suspensions.
    const std::shared_ptr<std::deque<QJsonObject>> pending = m_pending;
    for (auto it = pending->begin(); it != pending->end(); ++it) {
        if (matches(*it)) {
            QJsonObject line = std::move(*it);
            // Erasing invalidates the iterator, but the loop returns at once.
            pending->erase(it);
            co_return line;
        }
    }
    const AsyncQueue<QJsonObject> lines = m_lines;
    while (true) {
        std::optional<QJsonObject> line = co_await lines.next();
        // The end of the stream returns none even while lines for other predicates are still kept.
        if (!line)
            co_return std::nullopt;
        if (matches(*line))
            co_return line;
        pending->push_back(std::move(*line));
        // Past 200 kept lines the oldest ones are dropped.
        while (qsizetype(pending->size()) > pendingLimit)
            pending->pop_front();
    }
}
