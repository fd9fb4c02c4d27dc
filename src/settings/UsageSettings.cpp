/*
 * Backs the Usage settings page: it turns a UsageMonitor's connected accounts, their states and
 * sign-in attempts into rows for a list model, looks for logins not yet connected, and drives
 * renaming, sign-in, removal and creation of accounts. Every monitor signal that may change a row
 * ends in connectedChanged, which rebuilds the row maps and hands them to
 * UsageAccountRows::update; that resets the model only when the account ids or their order change,
 * and otherwise signals a data change. Discovery runs as a coroutine tagged with a generation
 * counter, so only the newest run for the current monitor publishes. Account actions do nothing
 * until a monitor is set.
 */
#include "settings/UsageSettings.h"

#include "usage/UsageAccountStore.h"
#include "usage/UsageMonitor.h"
#include "usage/UsageProfiles.h"
#include "usage/UsageSignInCoordinator.h"
#include "usage/UsageTabState.h"

#include <QDir>
#include <QVariantMap>

int UsageAccountRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant UsageAccountRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // Roles resolve through their names, which are also the keys of each row map, so a role name
    // and its map key must be spelled alike.
    const QByteArray name = roleNames().value(role);
    return name.isEmpty() ? QVariant() : m_rows.at(index.row()).toMap().value(QString::fromLatin1(name));
}

QHash<int, QByteArray> UsageAccountRows::roleNames() const
{
    return {{IdRole, "accountId"},           {ProviderRole, "provider"},       {LabelRole, "label"},
            {CaptionRole, "caption"},        {ShowsSignInRole, "showsSignIn"}, {ToolMissingRole, "toolMissing"},
            {InstallPageRole, "installPage"}};
}

void UsageAccountRows::update(const QVariantList &rows)
{
    // Rows are matched by account id in order: a different set or order means rows changed
    // identity and the model is reset, while the same ids with new values only refresh.
    const auto ids = [](const QVariantList &list) {
        QStringList ids;
        for (const QVariant &row : list)
            ids.append(row.toMap().value(QStringLiteral("accountId")).toString());
        return ids;
    };
    if (ids(rows) != ids(m_rows)) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        // Only a reset can change the row count, since equal id lists have equal lengths.
        Q_EMIT countChanged();
        return;
    }
    if (rows == m_rows)
        return;
    m_rows = rows;
    // Reaching here means the id lists match and the rows differ, so the list is not empty and the
    // last index is valid.
    Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

UsageSettings::UsageSettings(QObject *parent)
    : QObject(parent)
    , m_rows(new UsageAccountRows(this))
    , m_home(QDir::homePath())
{
    // Rows are rebuilt on every connectedChanged, including the ones this object emits itself from
    // setHome and noteAccountsChanged.
    connect(this, &UsageSettings::connectedChanged, this, [this] { m_rows->update(connected()); });
}

UsageSettings::~UsageSettings() = default;

void UsageSettings::setMonitor(UsageMonitor *monitor)
{
    if (m_monitor == monitor)
        return;
    if (m_monitor) {
        // The sign-in coordinator is disconnected too, or attempts on the old monitor would keep
        // rebuilding rows.
        disconnect(m_monitor, nullptr, this, nullptr);
        disconnect(m_monitor->signIn(), nullptr, this, nullptr);
    }
    m_monitor = monitor;
    // Clearing the key makes the call below run discovery for the new monitor even when it holds
    // the same ids; clearing the found list drops the old monitor's logins.
    m_discoveryKey.clear();
    m_found.clear();
    if (m_monitor) {
        connect(m_monitor, &UsageMonitor::accountsChanged, this, &UsageSettings::noteAccountsChanged);
        connect(m_monitor, &UsageMonitor::statesChanged, this, &UsageSettings::connectedChanged);
        connect(m_monitor->signIn(), &UsageSignInCoordinator::attemptsChanged, this, &UsageSettings::connectedChanged);
    }
    Q_EMIT monitorChanged();
    Q_EMIT foundChanged();
    noteAccountsChanged();
}

void UsageSettings::setHome(const QString &home)
{
    if (m_home == home)
        return;
    m_home = home;
    Q_EMIT connectedChanged();
    Q_EMIT foundChanged();
    Q_EMIT newAccountChanged();
}

QString UsageSettings::discoveryKey() const
{
    QStringList ids;
    // Reads the monitor without a check; its only caller returns first when there is none.
    for (const UsageAccount &account : m_monitor->accounts())
        ids.append(account.id());
    // Never empty, so a first discovery runs also without accounts.
    return QStringLiteral("#") + ids.join(QLatin1Char('\n'));
}

void UsageSettings::noteAccountsChanged()
{
    Q_EMIT connectedChanged();
    if (!m_monitor)
        return;
    const QString key = discoveryKey();
    if (key == m_discoveryKey)
        return;
    m_discoveryKey = key;
    // A newer discovery makes the running one stale.
    m_discovery += 1;
    discover(m_discovery);
}

QCoro::Task<> UsageSettings::discover(quint64 generation)
{
    // The object or the monitor may be destroyed while suspended, so both are held in QPointer and
    // checked before any member is touched again.
    QPointer<UsageSettings> self(this);
    QPointer<UsageMonitor> monitor = m_monitor;
    auto task = monitor->discoverAccounts();
    const QList<UsageAccount> found = co_await task;
    // A result is dropped when a newer discovery started or the monitor was replaced meanwhile.
    if (!self || self->m_discovery != generation || self->m_monitor != monitor)
        co_return;
    // The same logins again rebuild no rows: a click on one must not land mid-rebuild.
    if (self->m_found == found)
        co_return;
    self->m_found = found;
    Q_EMIT self->foundChanged();
}

QString UsageSettings::caption(const UsageAccount &account, const UsageAccountState &state, const QString &home)
{
    QStringList parts;
    // The email of the signed-in identity wins over the one stored with the account.
    const std::optional<QString> email =
        state.identity && state.identity->email ? state.identity->email : account.email;
    if (email && !email->isEmpty())
        parts.append(*email);
    parts.append(UsageAccountText::location(account, home));
    QString status;
    switch (state.status) {
    case UsageAccountState::Status::idle:
    case UsageAccountState::Status::loading:
    case UsageAccountState::Status::ok: {
        std::optional<QString> plan;
        if (state.snapshot && state.snapshot->plan)
            plan = state.snapshot->plan;
        else if (state.identity)
            plan = state.identity->plan;
        if (plan && !plan->isEmpty())
            status = plan->at(0).toUpper() + plan->mid(1);
        break;
    }
    case UsageAccountState::Status::signedOut:
        status = QStringLiteral("Signed out");
        break;
    case UsageAccountState::Status::cliMissing: // the row's own line says so, with the install link
        break;
    case UsageAccountState::Status::unavailable:
        status = QStringLiteral("No plan limits");
        break;
    case UsageAccountState::Status::failed:
        status = state.message;
        break;
    }
    if (!status.isEmpty())
        parts.append(status);
    // Parts are email (when known), location, then status, joined with " · "; empty status adds
    // nothing.
    return parts.join(QStringLiteral(" · "));
}

QVariantList UsageSettings::connected() const
{
    QVariantList rows;
    if (!m_monitor)
        return rows;
    for (const UsageAccount &account : m_monitor->accounts()) {
        const UsageAccountState state = m_monitor->state(account.id());
        const auto &attempts = m_monitor->signIn()->attempts();
        const auto attempt = attempts.constFind(account.id());
        // An attempt that has succeeded no longer counts as signing in, so the button hides again.
        const bool isSigningIn = attempt != attempts.cend() && attempt->phase != UsageSignInAttempt::Phase::succeeded;
        const bool missing = state.status == UsageAccountState::Status::cliMissing;
        rows.append(QVariantMap{
            {QStringLiteral("accountId"), account.id()},
            {QStringLiteral("provider"), UsageProviders::storedValue(account.provider)},
            {QStringLiteral("label"), account.label},
            {QStringLiteral("caption"), caption(account, state, m_home)},
            // A tool found missing may be installed since: signing in is how to find out.
            {QStringLiteral("showsSignIn"),
             state.status == UsageAccountState::Status::signedOut || missing || isSigningIn},
            {QStringLiteral("toolMissing"), missing ? UsageTabState::toolMissingText(account.provider) : QString()},
            {QStringLiteral("installPage"), missing ? UsageTabState::installURL(account.provider) : QUrl()},
        });
    }
    return rows;
}

QVariantList UsageSettings::found() const
{
    QVariantList rows;
    for (const UsageAccount &account : m_found) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), account.id()},
            {QStringLiteral("label"), account.label},
            {QStringLiteral("location"), UsageAccountText::location(account, m_home)},
        });
    }
    return rows;
}

std::optional<UsageAccount> UsageSettings::connectedAccount(const QString &id) const
{
    if (m_monitor) {
        for (const UsageAccount &account : m_monitor->accounts()) {
            if (account.id() == id)
                return account;
        }
    }
    return std::nullopt;
}

void UsageSettings::connectFound(const QString &id)
{
    if (!m_monitor)
        return;
    // An id not among the found logins is ignored.
    for (const UsageAccount &account : m_found) {
        if (account.id() == id) {
            runConnect(account);
            return;
        }
    }
}

// The account is taken by value so the coroutine keeps its own copy across the suspension; the
// caller starts the task without waiting on it.
QCoro::Task<> UsageSettings::runConnect(UsageAccount account)
{
    QPointer<UsageMonitor> monitor = m_monitor;
    auto task = monitor->connect(account);
    co_await task;
}

void UsageSettings::connectAll()
{
    if (m_monitor)
        runConnectAll();
}

QCoro::Task<> UsageSettings::runConnectAll()
{
    QPointer<UsageMonitor> monitor = m_monitor;
    auto task = monitor->connectAll();
    co_await task;
}

bool UsageSettings::commitLabel(const QString &id, const QString &text)
{
    const std::optional<UsageAccount> account = connectedAccount(id);
    if (!account)
        return false;
    const QString trimmed = text.trimmed();
    // The limit applies after trimming; an over-long name sets the error for this account and
    // keeps the old label.
    if (trimmed.size() > UsageProfileFactory::labelLimit) {
        setLabelError(id, UsageProfileFactory::Failure::labelTooLong().message());
        return false;
    }
    // Any other outcome clears the error, even one shown for another account.
    setLabelError({}, {});
    // Empty or unchanged names store nothing; true is returned only when a rename was written.
    if (trimmed.isEmpty() || trimmed == account->label)
        return false;
    m_monitor->store().rename(id, trimmed);
    // Publishes the store's list and posts the usage change once.
    m_monitor->reloadAccounts();
    return true;
}

void UsageSettings::setLabelError(const QString &id, const QString &text)
{
    // Either a new text or a new account announces the change.
    if (m_labelError == text && m_labelErrorAccount == id)
        return;
    m_labelError = text;
    m_labelErrorAccount = id;
    Q_EMIT labelErrorChanged();
}

void UsageSettings::signIn(const QString &id)
{
    if (const std::optional<UsageAccount> account = connectedAccount(id))
        m_monitor->signIn()->start(*account);
}

void UsageSettings::remove(const QString &id)
{
    if (m_monitor)
        m_monitor->disconnect(id);
}

QString UsageSettings::provider() const
{
    return UsageProviders::storedValue(m_provider);
}

void UsageSettings::setProvider(const QString &provider)
{
    const auto chosen = UsageProviders::fromStoredValue(provider);
    // An unknown stored value is ignored and the provider stays as it was.
    if (!chosen || *chosen == m_provider)
        return;
    m_provider = *chosen;
    Q_EMIT newAccountChanged();
}

void UsageSettings::setLabel(const QString &label)
{
    if (m_label == label)
        return;
    m_label = label;
    Q_EMIT newAccountChanged();
}

QString UsageSettings::newAccountCaption() const
{
    // A creation error replaces the preview until a later creation succeeds; editing the label
    // does not clear it.
    if (m_error)
        return *m_error;
    const QString slug = UsageProfileFactory::slug(m_label);
    // An empty slug shows the placeholder "label" in the folder name.
    return QStringLiteral("Creates ~/.") + UsageProviders::storedValue(m_provider) + QLatin1Char('-') +
           (slug.isEmpty() ? QStringLiteral("label") : slug) +
           QStringLiteral(" and opens the official sign-in in your browser.");
}

bool UsageSettings::canCreate() const
{
    // Creation needs a label whose slug is not empty, the same test that picks the placeholder
    // above.
    return !UsageProfileFactory::slug(m_label).isEmpty();
}

QString UsageSettings::signInTitle() const
{
    // Every provider other than Claude gets the ChatGPT title.
    return m_provider == UsageProvider::claude ? QStringLiteral("Sign in to Claude")
                                               : QStringLiteral("Sign in to ChatGPT");
}

void UsageSettings::createAccount()
{
    if (!m_monitor)
        return;
    UsageAccount account;
    try {
        // makeProfile reports failure by throwing; its message becomes the caption and the typed
        // label is kept for correction.
        account = UsageProfileFactory::makeProfile(m_provider, m_label, m_home);
    } catch (const std::exception &error) {
        m_error = QString::fromUtf8(error.what());
        Q_EMIT newAccountChanged();
        return;
    }
    // The account is attached and its sign-in started before the form is reset, so the label and
    // error are cleared only on success.
    m_monitor->attach({account});
    m_monitor->signIn()->start(account);
    m_label.clear();
    m_error.reset();
    Q_EMIT newAccountChanged();
}
