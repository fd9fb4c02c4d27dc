/*
 * Implements the value types behind usage tracking: the provider table and its stored names, an
 * account's keys and JSON form, limit windows, the errors a query can end in, and the limits put
 * on text a CLI reports. An account has two keys: id() uses the path as stored, while profileKey()
 * uses a standardised path, so two stored ids can share one profile folder. Text from a CLI goes
 * through UsageErrorText::cutLine before it is put into an error. Identity fields are checked by
 * their UTF-8 byte length; a field past its limit becomes a protocol error, and the log line for
 * it shows only the field's size.
 */
#include "usage/UsageModel.h"

#include "platform/ProcessRunner.h"
#include "usage/Logging.h"

#include <QDir>
#include <QJsonValue>

const QList<UsageProvider> &UsageProviders::all()
{
    static const QList<UsageProvider> providers{UsageProvider::claude, UsageProvider::codex};
    return providers;
}

QString UsageProviders::storedValue(UsageProvider provider)
{
    // Anything that is not claude maps to "codex"; because the enum has exactly two values, this
    // covers both.
    return provider == UsageProvider::claude ? QStringLiteral("claude") : QStringLiteral("codex");
}

std::optional<UsageProvider> UsageProviders::fromStoredValue(const QString &value)
{
    if (value == QLatin1String("claude"))
        return UsageProvider::claude;
    if (value == QLatin1String("codex"))
        return UsageProvider::codex;
    return std::nullopt;
}

QString UsageProviders::displayName(UsageProvider provider)
{
    return provider == UsageProvider::claude ? QStringLiteral("Claude") : QStringLiteral("Codex");
}

QString UsageProviders::profileVariable(UsageProvider provider)
{
    return provider == UsageProvider::claude ? QStringLiteral("CLAUDE_CONFIG_DIR") : QStringLiteral("CODEX_HOME");
}

QString UsageAccount::id() const
{
    // For example, codex with homePath "/h/.cx" gives "codex:/h/.cx", and claude with no path
    // gives "claude:default". The path is not standardised, so "/h/.cx/" would give a different
    // id.
    return UsageProviders::storedValue(provider) + QLatin1Char(':') + homePath.value_or(QStringLiteral("default"));
}

QString UsageAccount::profileKey() const
{
    if (!homePath)
        return UsageProviders::storedValue(provider) + QStringLiteral(":default");
    // cleanPath resolves "." and ".." by text and drops a trailing "/"; it never follows links.
    QString path = QDir::cleanPath(*homePath);
    // A relative path is resolved against the process's current folder at the time of the call.
    // For example, "w/../p" with the current folder "/h" is cleaned to "p" and becomes "/h/p".
    if (!QDir::isAbsolutePath(path))
        path = QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + path);
    return UsageProviders::storedValue(provider) + QLatin1Char(':') + path;
}

QMap<QString, QString> UsageAccount::profileEnvironment() const
{
    if (!homePath)
        return {};
    // The path is passed exactly as stored, not standardised, so the tool sees the same text the
    // id holds.
    return {{UsageProviders::profileVariable(provider), *homePath}};
}

QString UsageAccount::providerName() const
{
    return UsageProviders::storedValue(provider);
}

QJsonObject UsageAccount::toJson() const
{
    // Absent optionals are left out rather than written as null; fromJson treats a missing key and
    // null the same way.
    QJsonObject object{{QStringLiteral("provider"), UsageProviders::storedValue(provider)},
                       {QStringLiteral("label"), label}};
    if (homePath)
        object.insert(QStringLiteral("homePath"), *homePath);
    if (email)
        object.insert(QStringLiteral("email"), *email);
    return object;
}

namespace {

// A missing key or null is "absent"; any other type than a string is a decoding failure.
bool optionalString(const QJsonObject &object, const QString &key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

std::optional<UsageAccount> UsageAccount::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue provider = object.value(QStringLiteral("provider"));
    const QJsonValue label = object.value(QStringLiteral("label"));
    if (!provider.isString() || !label.isString())
        return std::nullopt;
    UsageAccount account;
    // An unknown provider text rejects the whole account; there is no fallback to a default
    // provider.
    const std::optional<UsageProvider> known = UsageProviders::fromStoredValue(provider.toString());
    if (!known)
        return std::nullopt;
    account.provider = *known;
    account.label = label.toString();
    // A homePath or email of the wrong type, such as a number, rejects the whole account. A
    // missing key or null leaves the optional empty.
    if (!optionalString(object, QStringLiteral("homePath"), account.homePath) ||
        !optionalString(object, QStringLiteral("email"), account.email))
        return std::nullopt;
    return account;
}

UsageWindow UsageWindow::session(double percent, std::optional<QDateTime> resetsAt)
{
    return {Kind::session, {}, percent, std::move(resetsAt)};
}

UsageWindow UsageWindow::week(double percent, std::optional<QDateTime> resetsAt)
{
    return {Kind::week, {}, percent, std::move(resetsAt)};
}

UsageWindow UsageWindow::model(QString name, double percent, std::optional<QDateTime> resetsAt)
{
    return {Kind::model, std::move(name), percent, std::move(resetsAt)};
}

QString UsageWindow::id() const
{
    // For example, a model window named "opus" gives "model.opus"; the session and week kinds use
    // their kind name alone.
    return kind == Kind::model ? QStringLiteral("model.") + modelName : kindName();
}

QString UsageWindow::kindName() const
{
    switch (kind) {
    case Kind::session:
        return QStringLiteral("session");
    case Kind::week:
        return QStringLiteral("week");
    case Kind::model:
        return QStringLiteral("model");
    }
    // Reached only for a Kind value outside the enum; the switch returns for every named value.
    return {};
}

UsageError::UsageError(Kind kind, QString message, UsageProvider provider, QString detail, qint32 exitCode)
    : UserError(std::move(message))
    , m_kind(kind)
    , m_provider(provider)
    , m_detail(std::move(detail))
    , m_exitCode(exitCode)
{}

UsageError UsageError::cliMissing(UsageProvider provider)
{
    return {Kind::cliMissing, UsageProviders::displayName(provider) + QStringLiteral(" CLI isn't installed."),
            provider};
}

UsageError UsageError::protocolError(const QString &message)
{
    const QString line = UsageErrorText::cutLine(message);
    // The cut line is used both after the fixed prefix in the message and as the detail. Every
    // protocol error carries the claude provider.
    return {Kind::protocolError, QStringLiteral("Unexpected CLI reply: ") + line, UsageProvider::claude, line};
}

UsageError UsageError::processFailed(qint32 exitCode, const QString &reason)
{
    const QString line = UsageErrorText::cutLine(reason);
    // The exit code is shown only when the cut reason is empty. For example, a reason of " \n "
    // cuts to "", so the message becomes "The CLI exited with code 2." for exit code 2.
    return {Kind::processFailed, line.isEmpty() ? QStringLiteral("The CLI exited with code %1.").arg(exitCode) : line,
            UsageProvider::claude, line, exitCode};
}

UsageError UsageError::refused(const QString &reason)
{
    const QString line = UsageErrorText::cutLine(reason);
    // Built with Kind::processFailed, so UsageMonitor::apply counts it as a failure and applies
    // backoff, just as it does for a failed run.
    return {Kind::processFailed, line, UsageProvider::claude, line};
}

UsageError UsageError::signedOut()
{
    return {Kind::signedOut, QStringLiteral("Signed out.")};
}

UsageError UsageError::unavailable()
{
    return {Kind::unavailable, QStringLiteral("No plan limits for this login.")};
}

UsageError UsageError::timedOut()
{
    return {Kind::timedOut, QStringLiteral("The CLI didn't answer in time.")};
}

UsageError UsageError::outputCut()
{
    // The limit is shown in whole megabytes using integer division, so any part of a megabyte left
    // over is dropped from the text.
    return {Kind::processFailed, QStringLiteral("The CLI wrote more than %1 MB of output; it was stopped.")
                                     .arg(ProcessRunner::outputLimit / (1024 * 1024))};
}

namespace {

bool fitsBytes(const QString &text, qsizetype bytes)
{
    // Every UTF-16 unit makes at least one byte: a longer text is past the bound unencoded.
    return text.size() <= bytes && text.toUtf8().size() <= bytes;
}

qsizetype utf8Bytes(char32_t c)
{
    // The UTF-8 length of one code point. For example, U+00E9 takes 2 bytes, U+20AC takes 3, and
    // anything above U+FFFF takes 4. The U+FFFD used for lone surrogates takes 3.
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Logs a field past its bound: its size only, as its text may be an address.
void logRejection(UsageProvider provider, const char *field, const QString &text, qsizetype bound)
{
    // The size is the encoded UTF-8 length, which is the same measure the limit uses.
    qCWarning(lcUsage, "%s reported %s of %lld bytes, past the %lld one can have; the reply was set aside.",
              qPrintable(UsageProviders::displayName(provider)), field, qlonglong(text.toUtf8().size()),
              qlonglong(bound));
}

} // namespace

QString UsageErrorText::cutLine(const QString &text)
{
    constexpr qsizetype ellipsisBytes = 3;
    struct Piece {
        qsizetype bytes;
        qsizetype units;
    };
    QString line;
    // What each code point of `line` takes, so a cut can give back whole ones.
    QList<Piece> pieces;
    qsizetype bytes = 0;
    bool spaceDue = false;
    bool cut = false;
    // Walks the text one code point at a time. A valid surrogate pair becomes one code point that
    // spans two units, and a lone surrogate becomes U+FFFD so that the byte count stays correct.
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        } else if (QChar::isSurrogate(c)) {
            c = QChar::ReplacementCharacter;
        }
        i += units;
        // Whitespace and control characters are never copied. They only mark that a space is due,
        // and only once the line has content, so leading runs vanish, each inner run becomes one
        // space, and a trailing run is never written.
        if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control) {
            spaceDue = !line.isEmpty();
            continue;
        }
        const qsizetype size = utf8Bytes(c);
        // The pending space counts toward the limit. The walk stops at the first code point that
        // does not fit, even if smaller ones follow it.
        if (bytes + (spaceDue ? 1 : 0) + size > reasonBytes) {
            cut = true;
            break;
        }
        if (spaceDue) {
            line.append(QLatin1Char(' '));
            pieces.append({1, 1});
            bytes += 1;
            spaceDue = false;
        }
        line.append(QString::fromUcs4(&c, 1));
        pieces.append({size, units});
        bytes += size;
    }
    // No cut means the whole text fit, and it is returned without an ellipsis.
    if (!cut)
        return line;
    // Room for the ellipsis, and no space left before it.
    while (!pieces.isEmpty() && (bytes + ellipsisBytes > reasonBytes || line.endsWith(QLatin1Char(' ')))) {
        const Piece last = pieces.takeLast();
        bytes -= last.bytes;
        line.chop(last.units);
    }
    // If every piece was removed, the result is just "…".
    return line + QStringLiteral("\u2026");
}

bool UsageIdentityBounds::fitsEmail(const QString &email)
{
    return fitsBytes(email, emailBytes);
}

bool UsageIdentityBounds::fitsName(const QString &name)
{
    return fitsBytes(name, nameBytes);
}

void UsageIdentityBounds::check(const UsageIdentity &identity, UsageProvider provider)
{
    // The fields are checked in the order email, plan, organization; the first field past its
    // limit throws, and the fields after it are not looked at.
    if (identity.email && !fitsEmail(*identity.email)) {
        logRejection(provider, "an e-mail address", *identity.email, emailBytes);
        throw UsageError::protocolError(QStringLiteral("the e-mail address is longer than %1 bytes").arg(emailBytes));
    }
    checkPlan(identity.plan, provider);
    if (identity.organization && !fitsName(*identity.organization)) {
        logRejection(provider, "an organization name", *identity.organization, nameBytes);
        throw UsageError::protocolError(QStringLiteral("the organization name is longer than %1 bytes").arg(nameBytes));
    }
}

void UsageIdentityBounds::checkPlan(const std::optional<QString> &plan, UsageProvider provider)
{
    if (plan && !fitsName(*plan)) {
        logRejection(provider, "a plan name", *plan, nameBytes);
        throw UsageError::protocolError(QStringLiteral("the plan name is longer than %1 bytes").arg(nameBytes));
    }
}

QString abbreviateHome(const QString &path, const QString &home)
{
    QString base = home;
    // Trailing slashes are stripped from home, but a lone "/" is kept, so that an empty or root
    // home can be caught and every path is not turned into "~…".
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty() || base == QLatin1String("/"))
        return path;
    if (path == base)
        return QStringLiteral("~");
    // The match needs a "/" boundary. For example, home "/home/al" turns "/home/al/x" into "~/x",
    // but leaves "/home/alice" as it is.
    if (path.startsWith(base + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(base.size());
    return path;
}

QString UsageAccountText::location(const UsageAccount &account, const QString &home)
{
    if (!account.homePath)
        return account.provider == UsageProvider::claude ? QStringLiteral("Claude Code · default profile")
                                                         : QStringLiteral("Codex · default profile");
    // The stored path is shortened as written, without standardising it first.
    return abbreviateHome(*account.homePath, home);
}
