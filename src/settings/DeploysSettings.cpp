/*
 * Drives the connection form of one platform at a time over the deploy watch state. setDeploys and
 * select choose the platform and call resetForm, which advances the form counter and reloads the
 * stored field. saveAndTest checks the field, saves through the state and then starts runTest, a
 * coroutine that reports back only if the counter still matches. Chips, captions and help text are
 * worked out on each read. Failures from the state arrive as exceptions, and their what() text
 * becomes the failure line.
 */
#include "settings/DeploysSettings.h"

#include "deploys/CoolifyAddress.h"
#include "deploys/DeployWatchState.h"
#include "settings/Logging.h"

#include <QVariantMap>

namespace {

QString unencryptedWarning()
{
    return QStringLiteral("Your token is sent unencrypted on this network.");
}

QString warningCaption(const QString &warning)
{
    // U+26A0 is the warning sign, and U+FE0E asks for its text presentation instead of an emoji.
    return QStringLiteral("\u26A0\uFE0E ") + warning;
}

} // namespace

DeploysSettings::DeploysSettings(QObject *parent)
    : QObject(parent)
{}

DeploysSettings::~DeploysSettings() = default;

void DeploysSettings::setDeploys(DeployWatchState *deploys)
{
    if (m_deploys == deploys)
        return;
    // Without this, the old state's deploysChanged would go on refreshing this page's chips.
    if (m_deploys)
        disconnect(m_deploys, nullptr, this, nullptr);
    m_deploys = deploys;
    if (m_deploys) {
        connect(m_deploys, &DeployWatchState::deploysChanged, this, &DeploysSettings::chipsChanged);
        // The page opens on the first connected platform, else Vercel.
        const QList<DeployPlatform> configured = m_deploys->configuredPlatforms();
        // Setting a null state keeps the previously chosen platform, and resetForm then loads an
        // empty field for it.
        m_selected = configured.isEmpty() ? DeployPlatform::vercel : configured.first();
    }
    resetForm();
    Q_EMIT deploysChanged();
    Q_EMIT chipsChanged();
}

bool DeploysSettings::isConnected(DeployWatchState &deploys, DeployPlatform platform)
{
    return deploys.configuredPlatforms().contains(platform);
}

QVariantList DeploysSettings::chips() const
{
    QVariantList chips;
    for (DeployPlatform platform : DeployPlatforms::all()) {
        chips.append(QVariantMap{
            {QStringLiteral("value"), DeployPlatforms::storedValue(platform)},
            {QStringLiteral("name"), DeployPlatforms::displayName(platform)},
            {QStringLiteral("symbol"), DeployPlatforms::symbolName(platform)},
            {QStringLiteral("isConnected"), m_deploys && isConnected(*m_deploys, platform)},
        });
    }
    return chips;
}

QString DeploysSettings::selected() const
{
    return DeployPlatforms::storedValue(m_selected);
}

QString DeploysSettings::displayName() const
{
    return DeployPlatforms::displayName(m_selected);
}

bool DeploysSettings::hasField() const
{
    return DeployPlatforms::field(m_selected).has_value();
}

QString DeploysSettings::fieldLabel() const
{
    const auto field = DeployPlatforms::field(m_selected);
    return field ? field->label : QString();
}

QString DeploysSettings::fieldPlaceholder() const
{
    const auto field = DeployPlatforms::field(m_selected);
    return field ? field->placeholder : QString();
}

void DeploysSettings::setField(const QString &field)
{
    if (m_field == field)
        return;
    m_field = field;
    Q_EMIT fieldChanged();
}

QString DeploysSettings::fieldCaption() const
{
    const auto field = DeployPlatforms::field(m_selected);
    if (!field)
        return {};
    if (m_selected == DeployPlatform::coolify) {
        // Only a plain-http address the save accepts warns: one it refuses sends no token
        // at all, and the save says why.
        if (const std::optional<QString> warning = CoolifyAddress::transportWarning(m_field))
            return warningCaption(*warning);
    }
    // With no warning, a required field shows no caption and an optional one shows "Optional".
    return field->isRequired ? QString() : QStringLiteral("Optional");
}

QString DeploysSettings::fieldCaptionRoom() const
{
    // The room is sized by the fixed unencrypted-network sentence, whatever the field holds at the
    // moment.
    if (m_selected == DeployPlatform::coolify)
        return warningCaption(unencryptedWarning());
    return {};
}

void DeploysSettings::setToken(const QString &token)
{
    if (m_token == token)
        return;
    m_token = token;
    Q_EMIT tokenChanged();
}

QString DeploysSettings::helpText() const
{
    return helpText(m_selected);
}

QString DeploysSettings::helpText(DeployPlatform platform)
{
    // Every platform has a case; the empty return after the switch is reached only for a value
    // outside them.
    switch (platform) {
    case DeployPlatform::vercel:
        return QStringLiteral("vercel.com/account/settings/tokens — scope it to the team you deploy from.");
    case DeployPlatform::netlify:
        return QStringLiteral("Netlify → User settings → Applications → Personal access tokens.");
    case DeployPlatform::cloudflarePages:
        return QStringLiteral("dash.cloudflare.com/profile/api-tokens — custom token with Account · Cloudflare "
                              "Pages · Read and Account · Workers Scripts · Read.");
    case DeployPlatform::railway:
        return QStringLiteral("railway.com/account/tokens — an account token (not a project token).");
    case DeployPlatform::render:
        return QStringLiteral("Render → Account Settings → API Keys.");
    case DeployPlatform::digitalOcean:
        return QStringLiteral("DigitalOcean → API → Tokens, with read scope.");
    case DeployPlatform::heroku:
        return QStringLiteral(
            "Run `heroku authorizations:create -d Varnelo` or use your API key from Account settings.");
    case DeployPlatform::coolify:
        return QStringLiteral("Coolify → Keys & Tokens → API tokens, with read-only permission.");
    }
    return {};
}

bool DeploysSettings::hasSavedToken() const
{
    return m_deploys && m_deploys->token(m_selected).has_value();
}

QString DeploysSettings::connectedText(qint64 running)
{
    // Only exactly one is singular; zero reads "Connected · 0 deploys running".
    if (running == 1)
        return QStringLiteral("Connected · 1 deploy running");
    return QStringLiteral("Connected · ") + QString::number(running) + QStringLiteral(" deploys running");
}

void DeploysSettings::select(const QString &platform)
{
    const auto chosen = DeployPlatforms::fromStoredValue(platform);
    // Clicking the chip that is already chosen does not reset the form, so a token being typed is
    // kept.
    if (!chosen || *chosen == m_selected)
        return;
    m_selected = *chosen;
    resetForm();
    Q_EMIT chipsChanged();
}

void DeploysSettings::resetForm()
{
    // Once the counter moves on, a test still running for the old form finds a different number
    // and drops its result. m_isTesting is cleared here so that the new form is not blocked by
    // that test.
    m_form += 1;
    m_token.clear();
    m_isReplacingToken = false;
    m_isTesting = false;
    m_statusKind.clear();
    m_statusMessage.clear();
    loadField();
    Q_EMIT tokenChanged();
    Q_EMIT formChanged();
}

void DeploysSettings::loadField()
{
    const std::optional<QString> stored = m_deploys ? m_deploys->fieldValue(m_selected) : std::nullopt;
    m_field = stored.value_or(QString());
    Q_EMIT fieldChanged();
}

void DeploysSettings::setStatus(const QString &kind, const QString &message)
{
    m_statusKind = kind;
    m_statusMessage = message;
    Q_EMIT formChanged();
}

void DeploysSettings::saveAndTest()
{
    // While a test is running, a second Save & Test does nothing.
    if (!m_deploys || m_isTesting)
        return;
    // Copied so that the save, the test and the failure message all refer to the platform chosen
    // at the click.
    const DeployPlatform platform = m_selected;
    setStatus({}, {});
    // The same trimming as the stored value (white space and line breaks), so a field that
    // passes here is never stored as absent.
    const auto field = DeployPlatforms::field(platform);
    // Only a required field is checked here; an optional one may be saved empty.
    if (field && field->isRequired && m_field.trimmed().isEmpty()) {
        setStatus(QStringLiteral("failure"), field->label + QStringLiteral(" is required."));
        return;
    }
    try {
        // If the save throws, the typed token stays in the entry so the user can try again.
        m_deploys->saveConfiguration(platform, m_field, m_token);
    } catch (const std::exception &error) {
        setStatus(QStringLiteral("failure"), QString::fromUtf8(error.what()));
        return;
    }
    // After a save, the entry is emptied and the field is shown again as it was stored.
    m_token.clear();
    m_isReplacingToken = false;
    loadField();
    m_isTesting = true;
    Q_EMIT tokenChanged();
    Q_EMIT formChanged();
    // The returned task is not kept: the coroutine starts at once and carries on by itself after
    // this returns.
    runTest(platform, m_form);
}

QCoro::Task<> DeploysSettings::runTest(DeployPlatform platform, quint64 form)
{
    // This page may be destroyed while the test is awaited, so everything done after the await
    // goes through a guarded pointer.
    QPointer<DeploysSettings> self(this);
    QPointer<DeployWatchState> deploys = m_deploys;
    QString kind;
    QString message;
    try {
        auto task = deploys->testConnection(platform);
        const DeployConnectionTest result = co_await task;
        kind = QStringLiteral("success");
        message = connectedText(result.activeCount);
    } catch (const std::exception &error) {
        kind = QStringLiteral("failure");
        message = QString::fromUtf8(error.what());
    }
    // For example, a test started by form 3 after which the user picked another platform (form 4)
    // ends here unseen; resetForm has already cleared m_isTesting.
    if (!self || self->m_form != form)
        co_return;
    self->m_isTesting = false;
    self->setStatus(kind, message);
}

void DeploysSettings::removeToken()
{
    if (!m_deploys)
        return;
    try {
        // Throws if the removal fails, so the entry is cleared only once the token is gone.
        m_deploys->removeToken(m_selected);
    } catch (const std::exception &error) {
        // The token may still be stored: saying it was removed would be wrong.
        qCWarning(lcSettings) << "Removing a deploy token failed";
        setStatus(QStringLiteral("failure"),
                  QStringLiteral("The token could not be removed. ") + QString::fromUtf8(error.what()));
        return;
    }
    m_token.clear();
    m_isReplacingToken = false;
    Q_EMIT tokenChanged();
    // formChanged from setStatus also refreshes isReplacingToken. hasSavedToken follows
    // chipsChanged, which the state's deploysChanged drives.
    setStatus({}, {});
}

void DeploysSettings::replaceToken()
{
    // Repeated calls emit nothing.
    if (m_isReplacingToken)
        return;
    m_isReplacingToken = true;
    Q_EMIT formChanged();
}

void DeploysSettings::cancelReplace()
{
    // Discards whatever was typed as the replacement and returns the form to the saved-token view.
    m_token.clear();
    m_isReplacingToken = false;
    Q_EMIT tokenChanged();
    Q_EMIT formChanged();
}
