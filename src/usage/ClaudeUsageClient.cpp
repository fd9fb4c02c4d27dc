/*
 * Reads Claude identity and usage limits through the command-line tool. Identity comes from one
 * run of "auth status --json", parsed into an identity, or into none when the tool is signed out.
 * Usage comes from a conversation over a JSON-line channel: readUsage sends an initialize request
 * and a get_usage request, then waits for the control response to the second. ClaudeUsageParser
 * turns that response's rate_limits into windows. Failures to locate, launch, finish in time or
 * answer are mapped to UsageError kinds, and messages that read as signed out become signedOut.
 */
#include "usage/ClaudeUsageClient.h"

#include "platform/Clock.h"
#include "usage/CLIEnvironment.h"
#include "usage/ChildProcess.h"
#include "usage/UsageClientSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

using namespace std::chrono_literals;

namespace {

// Only a JSON string yields a value; a missing key, null, a number or any other type gives none.
std::optional<QString> stringMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<UsageWindow> window(UsageWindow::Kind kind, const QString &name, const QJsonValue &value)
{
    // A window needs an object with a numeric utilization; anything else drops just that window
    // and does not fail the reply.
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue utilization = object.value(QStringLiteral("utilization"));
    if (!utilization.isDouble())
        return std::nullopt;
    UsageWindow result{kind, name, utilization.toDouble(), std::nullopt};
    // A resets_at that is missing, is not a string or is not a full internet date-time leaves
    // resetsAt empty and keeps the window.
    if (const std::optional<QString> resets = stringMember(object, QStringLiteral("resets_at")))
        result.resetsAt = ClaudeUsageParser::internetDateTime(*resets);
    return result;
}

QList<UsageWindow> windows(const QJsonObject &limits)
{
    QList<UsageWindow> result;
    // The order is fixed: the five-hour session window, the seven-day window, the model-scoped
    // windows in reply order, and then the legacy model windows.
    if (auto session = window(UsageWindow::Kind::session, {}, limits.value(QStringLiteral("five_hour"))))
        result.append(*session);
    if (auto week = window(UsageWindow::Kind::week, {}, limits.value(QStringLiteral("seven_day"))))
        result.append(*week);
    const QJsonValue scoped = limits.value(QStringLiteral("model_scoped"));
    if (scoped.isArray()) {
        const QJsonArray elements = scoped.toArray();
        // If any element of model_scoped is not an object, the whole array is ignored. In an
        // accepted array, entries without a non-empty display_name or without a numeric
        // utilization are skipped one by one.
        const bool allObjects =
            std::all_of(elements.begin(), elements.end(), [](const QJsonValueConstRef &e) { return e.isObject(); });
        if (allObjects) {
            for (const QJsonValueConstRef element : elements) {
                const std::optional<QString> name = stringMember(element.toObject(), QStringLiteral("display_name"));
                if (!name || name->isEmpty())
                    continue;
                if (auto model = window(UsageWindow::Kind::model, *name, element))
                    result.append(*model);
            }
        }
    }
    const QList<std::pair<QString, QString>> legacy{{QStringLiteral("seven_day_opus"), QStringLiteral("Opus")},
                                                    {QStringLiteral("seven_day_sonnet"), QStringLiteral("Sonnet")}};
    for (const auto &[key, name] : legacy) {
        // A named copy: clang before 16 cannot capture a structured binding.
        const QString &modelName = name;
        // A legacy key is used only when model_scoped gave no model window of that name; with an
        // "Opus" entry there, seven_day_opus is skipped.
        const bool present = std::any_of(result.cbegin(), result.cend(), [&modelName](const UsageWindow &w) {
            return w.kind == UsageWindow::Kind::model && w.modelName == modelName;
        });
        if (present)
            continue;
        if (auto model = window(UsageWindow::Kind::model, name, limits.value(key)))
            result.append(*model);
    }
    return result;
}

} // namespace

std::optional<ClaudeUsageParser::ControlResult> ClaudeUsageParser::controlResponse(const QJsonObject &object,
                                                                                   const QString &requestID)
{
    // Any line that is not a control response to `requestID` gives none, so a reader can pass over
    // other lines, such as the reply to an earlier request.
    if (object.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("control_response")))
        return std::nullopt;
    const QJsonValue responseValue = object.value(QStringLiteral("response"));
    if (!responseValue.isObject())
        return std::nullopt;
    const QJsonObject response = responseValue.toObject();
    const QJsonValue id = response.value(QStringLiteral("request_id"));
    if (!id.isString() || id.toString() != requestID)
        return std::nullopt;
    // A success whose inner response is missing or not an object gives an empty object, which
    // snapshot() then rejects for lacking rate_limits. Any other subtype is a failure, carrying
    // its error text or a default message.
    if (response.value(QStringLiteral("subtype")) == QJsonValue(QStringLiteral("success")))
        return ControlSuccess{response.value(QStringLiteral("response")).toObject()};
    return ControlFailure{
        stringMember(response, QStringLiteral("error")).value_or(QStringLiteral("control request failed"))};
}

UsageError ClaudeUsageParser::error(const QString &message)
{
    static const QStringList phrases{QStringLiteral("not logged in"),   QStringLiteral("/login"),
                                     QStringLiteral("log in"),          QStringLiteral("oauth token"),
                                     QStringLiteral("invalid api key"), QStringLiteral("unauthorized")};
    // Matching uses the lowercased message, so "Invalid API key · Please run /login" counts as
    // signed out; a message with none of these phrases becomes a protocol error carrying the whole
    // message.
    const QString lowered = message.toLower();
    for (const QString &phrase : phrases) {
        if (lowered.contains(phrase))
            return UsageError::signedOut();
    }
    return UsageError::protocolError(message);
}

std::optional<UsageIdentity> ClaudeUsageParser::identityFromAuthStatus(const QByteArray &bytes)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // identity() turns this protocol error into processFailed when the tool also exited non-zero.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw UsageError::protocolError(QStringLiteral("auth status wasn't JSON"));
    const QJsonObject object = document.object();
    // Only the JSON value true means signed in; a missing key, false or the string "true" all give
    // none.
    if (object.value(QStringLiteral("loggedIn")) != QJsonValue(true))
        return std::nullopt;
    // Email, plan and organization are each optional and are kept only when they are strings.
    return UsageIdentity{stringMember(object, QStringLiteral("email")),
                         stringMember(object, QStringLiteral("subscriptionType")),
                         stringMember(object, QStringLiteral("orgName"))};
}

UsageSnapshot ClaudeUsageParser::snapshot(const QJsonObject &response, const QDateTime &fetchedAt)
{
    // Only an explicit false means the limits are unavailable; a missing flag falls through to the
    // rate_limits check.
    if (response.value(QStringLiteral("rate_limits_available")) == QJsonValue(false))
        throw UsageError::unavailable();
    const QJsonValue limits = response.value(QStringLiteral("rate_limits"));
    if (!limits.isObject())
        throw UsageError::protocolError(QStringLiteral("get_usage reply has no rate_limits"));
    const std::optional<QString> plan = stringMember(response, QStringLiteral("subscription_type"));
    // The plan is checked before any window is built; an absent plan is passed on as none.
    UsageIdentityBounds::checkPlan(plan, UsageProvider::claude);
    return UsageSnapshot{plan, windows(limits.toObject()), fetchedAt};
}

std::optional<QDateTime> ClaudeUsageParser::internetDateTime(const QString &text)
{
    // An internet date-time always names its offset; Qt would read one without as local time.
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[Tt]\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?([Zz]|[+-]\\d{2}:\\d{2})$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    // Uppercasing lets Qt read the lowercase t or z that the shape accepts. A string of the right
    // shape whose fields are impossible still comes back invalid and gives none.
    QDateTime moment = QDateTime::fromString(text.toUpper(), Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    // The time is converted to UTC, so every reset time carries one zone whatever offset the tool
    // wrote.
    return moment.toUTC();
}

const QStringList &ClaudeUsageClient::usageArguments()
{
    // The list is built on the first call, and every caller then shares it by reference.
    static const QStringList arguments{QStringLiteral("-p"),
                                       QStringLiteral("--input-format"),
                                       QStringLiteral("stream-json"),
                                       QStringLiteral("--output-format"),
                                       QStringLiteral("stream-json"),
                                       QStringLiteral("--verbose"),
                                       QStringLiteral("--setting-sources"),
                                       QString(),
                                       QStringLiteral("--strict-mcp-config"),
                                       QStringLiteral("--no-session-persistence")};
    return arguments;
}

QCoro::Task<ProcessResult> ClaudeUsageClient::defaultOneShot(QString executable, QStringList arguments,
                                                             QMap<QString, QString> extraEnvironment)
{
    // The child's environment combines the app's own, the extra variables and the executable's
    // folder. The run is cut off after 20 seconds, and the runner's errors reach the caller
    // unchanged.
    const QMap<QString, QString> environment = CLIEnvironment::make(
        CLIEnvironment::processEnvironment(), extraEnvironment, CLIEnvironment::directoryOf(executable));
    auto running = ProcessRunner::run(executable, arguments, environment, 20s);
    ProcessResult result = co_await std::move(running);
    co_return result;
}

ClaudeUsageClient::ClaudeUsageClient(Config config, Clock &clock)
    : m_config(std::move(config))
    , m_clock(clock)
{}

QCoro::Task<std::optional<UsageIdentity>> ClaudeUsageClient::identity(UsageAccount account)
{
    auto locating = m_config.locate(UsageProvider::claude);
    const std::optional<QString> path = co_await std::move(locating);
    if (!path)
        throw UsageError::cliMissing(UsageProvider::claude);
    ProcessResult result;
    // A timeout maps to timedOut and a failed launch to cliMissing, as if the tool were absent.
    try {
        auto running =
            m_config.runOneShot(*path, {QStringLiteral("auth"), QStringLiteral("status"), QStringLiteral("--json")},
                                account.profileEnvironment());
        result = co_await std::move(running);
    } catch (const ProcessRunner::TimeoutError &) {
        throw UsageError::timedOut();
    } catch (const ProcessRunner::OutputLimitError &error) {
        // The tool is there and answered, only at a length no answer has.
        throw UsageError::protocolError(error.message());
    } catch (const ProcessRunner::LaunchError &) {
        throw UsageError::cliMissing(UsageProvider::claude);
    }
    std::optional<UsageIdentity> identity;
    // The output is parsed whatever the exit code, so valid JSON from a non-zero run still gives
    // its identity. Only unparseable output becomes an error: processFailed after a non-zero exit,
    // and the parser's protocol error after a zero one.
    try {
        identity = ClaudeUsageParser::identityFromAuthStatus(result.stdout.toUtf8());
    } catch (const UsageError &) {
        if (result.exitCode != 0)
            throw UsageError::processFailed(result.exitCode);
        throw;
    }
    // A signed-in identity is checked against the bounds before it is returned; none is returned
    // as it is.
    if (identity)
        UsageIdentityBounds::check(*identity, UsageProvider::claude);
    co_return identity;
}

QCoro::Task<UsageSnapshot> ClaudeUsageClient::usage(UsageAccount account)
{
    auto locating = m_config.locate(UsageProvider::claude);
    const std::optional<QString> path = co_await std::move(locating);
    if (!path)
        throw UsageError::cliMissing(UsageProvider::claude);
    std::shared_ptr<JSONLineChannel> channel;
    try {
        // A failed launch is reported as a missing tool, just like a failed locate.
        channel = m_config.channelFactory(*path, usageArguments(), account.profileEnvironment());
    } catch (const ProcessRunner::LaunchError &) {
        throw UsageError::cliMissing(UsageProvider::claude);
    }
    Clock &clock = m_clock;
    // The reader lambda captures the clock, not this, and converse hands it the open channel along
    // with usageTimeout.
    auto conversation = UsageClientSupport::converse<UsageSnapshot>(
        clock, channel, m_config.usageTimeout,
        [&clock](std::shared_ptr<JSONLineChannel> open) { return readUsage(std::move(open), clock); });
    UsageSnapshot snapshot = co_await std::move(conversation);
    co_return snapshot;
}

QCoro::Task<UsageSnapshot> ClaudeUsageClient::readUsage(std::shared_ptr<JSONLineChannel> channel, Clock &clock)
{
    JSONLineReader reader(channel->lines());
    // A tool that refuses its input will not answer; the reason is in what it wrote to
    // standard error, whichever end of it the app noticed first.
    bool sent = true;
    try {
        // Both requests are written before any reply is read: initialize as i1 and get_usage as
        // u1. Only u1's reply is waited for.
        channel->send(
            {{QStringLiteral("type"), QStringLiteral("control_request")},
             {QStringLiteral("request_id"), QStringLiteral("i1")},
             {QStringLiteral("request"), QJsonObject{{QStringLiteral("subtype"), QStringLiteral("initialize")}}}});
        channel->send({{QStringLiteral("type"), QStringLiteral("control_request")},
                       {QStringLiteral("request_id"), QStringLiteral("u1")},
                       {QStringLiteral("request"), QJsonObject{{QStringLiteral("subtype"), QStringLiteral("get_usage")},
                                                               {QStringLiteral("skip_behaviors"), true}}}});
    } catch (const ChildProcess::WriteError &) {
        // A refused write means the child has ended or its pipe failed, so reading is skipped and
        // the reason is sought in the diagnostics.
        sent = false;
    }
    std::optional<QJsonObject> reply;
    if (sent) {
        // Lines are passed over until the control response to u1 arrives, so i1's reply and any
        // other output are skipped; an empty result leads to the diagnostics below.
        auto reading = reader.next([](const QJsonObject &line) {
            return ClaudeUsageParser::controlResponse(line, QStringLiteral("u1")).has_value();
        });
        reply = co_await std::move(reading);
    }
    if (!reply) {
        auto ending = JSONLineChannel::diagnosticsAfterEnd(channel);
        const QString diagnostics = co_await std::move(ending);
        // Diagnostics are cut to their last 300 characters and still go through error(), so a
        // signed-out message on standard error becomes signedOut; with no diagnostics, a fixed
        // message becomes a protocol error.
        throw ClaudeUsageParser::error(diagnostics.isEmpty() ? QStringLiteral("claude exited before answering")
                                                             : diagnostics.right(300));
    }
    // The reply was chosen because it parses as u1's control response, so the dereference here
    // always has a value.
    const ClaudeUsageParser::ControlResult result = *ClaudeUsageParser::controlResponse(*reply, QStringLiteral("u1"));
    if (const auto *failure = std::get_if<ClaudeUsageParser::ControlFailure>(&result))
        throw ClaudeUsageParser::error(failure->message);
    // The snapshot is stamped with the injected clock's time at the moment the reply is handled.
    co_return ClaudeUsageParser::snapshot(std::get<ClaudeUsageParser::ControlSuccess>(result).response, clock.now());
}
