#include "usage/UsageModel.h"

#include "platform/ProcessRunner.h"

#include <QDir>
#include <QJsonValue>

const QList<UsageProvider> &UsageProviders::all()
{
    static const QList<UsageProvider> providers{UsageProvider::claude, UsageProvider::codex};
    return providers;
}

QString UsageProviders::storedValue(UsageProvider provider)
{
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
    return UsageProviders::storedValue(provider) + QLatin1Char(':') + homePath.value_or(QStringLiteral("default"));
}

QString UsageAccount::profileKey() const
{
    if (!homePath)
        return UsageProviders::storedValue(provider) + QStringLiteral(":default");
    // cleanPath resolves "." and ".." by text and drops a trailing "/"; it never follows links.
    QString path = QDir::cleanPath(*homePath);
    if (!QDir::isAbsolutePath(path))
        path = QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + path);
    return UsageProviders::storedValue(provider) + QLatin1Char(':') + path;
}

QMap<QString, QString> UsageAccount::profileEnvironment() const
{
    if (!homePath)
        return {};
    return {{UsageProviders::profileVariable(provider), *homePath}};
}

QString UsageAccount::providerName() const
{
    return UsageProviders::storedValue(provider);
}

QJsonObject UsageAccount::toJson() const
{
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
    const std::optional<UsageProvider> known = UsageProviders::fromStoredValue(provider.toString());
    if (!known)
        return std::nullopt;
    account.provider = *known;
    account.label = label.toString();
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
    return {Kind::protocolError, QStringLiteral("Unexpected CLI reply: ") + message, UsageProvider::claude, message};
}

UsageError UsageError::processFailed(qint32 exitCode, const QString &reason)
{
    return {Kind::processFailed,
            reason.isEmpty() ? QStringLiteral("The CLI exited with code %1.").arg(exitCode) : reason,
            UsageProvider::claude, reason, exitCode};
}

UsageError UsageError::refused(const QString &reason)
{
    return {Kind::processFailed, reason, UsageProvider::claude, reason};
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
    return {Kind::processFailed, QStringLiteral("The CLI wrote more than %1 MB of output; it was stopped.")
                                     .arg(ProcessRunner::outputLimit / (1024 * 1024))};
}

namespace {

bool fitsBytes(const QString &text, qsizetype bytes)
{
    // Every UTF-16 unit makes at least one byte: a longer text is past the bound unencoded.
    return text.size() <= bytes && text.toUtf8().size() <= bytes;
}

} // namespace

bool UsageIdentityBounds::fitsEmail(const QString &email)
{
    return fitsBytes(email, emailBytes);
}

bool UsageIdentityBounds::fitsName(const QString &name)
{
    return fitsBytes(name, nameBytes);
}

void UsageIdentityBounds::check(const UsageIdentity &identity)
{
    if (identity.email && !fitsEmail(*identity.email))
        throw UsageError::protocolError(QStringLiteral("the e-mail address is longer than %1 bytes").arg(emailBytes));
    checkPlan(identity.plan);
    if (identity.organization && !fitsName(*identity.organization))
        throw UsageError::protocolError(QStringLiteral("the organization name is longer than %1 bytes").arg(nameBytes));
}

void UsageIdentityBounds::checkPlan(const std::optional<QString> &plan)
{
    if (plan && !fitsName(*plan))
        throw UsageError::protocolError(QStringLiteral("the plan name is longer than %1 bytes").arg(nameBytes));
}

QString abbreviateHome(const QString &path, const QString &home)
{
    QString base = home;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty() || base == QLatin1String("/"))
        return path;
    if (path == base)
        return QStringLiteral("~");
    if (path.startsWith(base + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(base.size());
    return path;
}

QString UsageAccountText::location(const UsageAccount &account, const QString &home)
{
    if (!account.homePath)
        return account.provider == UsageProvider::claude ? QStringLiteral("Claude Code · default profile")
                                                         : QStringLiteral("Codex · default profile");
    return abbreviateHome(*account.homePath, home);
}
