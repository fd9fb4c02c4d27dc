/*
 * Backs the Usage tab: UsageTabState keeps the tab's clock reading, the accounts discovery found
 * but not yet connected, and the accounts whose install page failed to open, and forwards the
 * tab's actions to the monitor and its sign-in coordinator. UsageCardListModel builds each card on
 * demand from the monitor's state, the coordinator's attempt and failedLink(); update() tells the
 * view to read it again whenever accounts, states, attempts or the tick change.
 * UsageFoundListModel lists the discovered accounts. Discovery, connecting and opening the install
 * page run as coroutines that hold QPointers and recheck them after each await.
 */
#include "usage/UsageTabState.h"

#include "platform/Clock.h"
#include "usage/UsageAccountStore.h"
#include "usage/UsageAccountText.h"
#include "usage/UsageMonitor.h"
#include "usage/UsageSignInCoordinator.h"
#include "usage/UsageStyle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

namespace {

// The card's body for an account, in the order the card chooses it.
QString bodyOf(const UsageAccountState &state, const std::optional<UsageSignInAttempt> &attempt)
{
    // Any attempt that hasn't succeeded takes over the card, a failed one included, so its message
    // shows instead of the account's status.
    if (attempt && attempt->phase != UsageSignInAttempt::Phase::succeeded)
        return QStringLiteral("progress");
    switch (state.status) {
    case UsageAccountState::Status::idle:
    case UsageAccountState::Status::loading:
        // Earlier bars stay on screen while a check runs; only an account with no snapshot yet
        // shows the checking body.
        return state.snapshot ? QStringLiteral("bars") : QStringLiteral("checking");
    case UsageAccountState::Status::ok:
        return QStringLiteral("bars");
    case UsageAccountState::Status::signedOut:
    case UsageAccountState::Status::cliMissing:
        return QStringLiteral("action");
    case UsageAccountState::Status::unavailable:
        return QStringLiteral("unavailable");
    case UsageAccountState::Status::failed:
        return state.snapshot ? QStringLiteral("bars") : QStringLiteral("action");
    }
    // Reached only for a status outside the enum.
    return QStringLiteral("checking");
}

QString planOf(const UsageAccountState &state)
{
    QString plan;
    // The snapshot's plan wins over the identity's; an empty plan gives no label.
    if (state.snapshot && state.snapshot->plan)
        plan = *state.snapshot->plan;
    else if (state.identity && state.identity->plan)
        plan = *state.identity->plan;
    if (plan.isEmpty())
        return {};
    // Only the first letter changes: "max" reads "Max", "pro_plus" stays "Pro_plus".
    return plan.left(1).toUpper() + plan.mid(1);
}

QString subtitleOf(const UsageAccount &account, const UsageAccountState &state, const QString &home)
{
    // Falls back from the identity's email to the account's stored email, and then to its folder
    // location.
    if (state.identity && state.identity->email)
        return *state.identity->email;
    if (account.email)
        return *account.email;
    return UsageAccountText::location(account, home);
}

} // namespace

UsageCardListModel::UsageCardListModel(const UsageTabState &state, QObject *parent)
    : QAbstractListModel(parent)
    , m_state(state)
{}

int UsageCardListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent always has zero rows.
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant UsageCardListModel::data(const QModelIndex &index, int role) const
{
    const UsageMonitor &monitor = m_state.monitor();
    if (!index.isValid() || index.row() >= monitor.accounts().size())
        return {};
    const UsageAccount &account = monitor.accounts().at(index.row());
    const QString id = account.id();
    // State and attempt are looked up afresh on each call, so a row shows the moment the view
    // asks; update() only prompts it to ask.
    const UsageAccountState state = monitor.state(id);
    const UsageSignInCoordinator *coordinator = monitor.signIn();
    // An absent attempt is kept apart from a default one, since attempt() returns a starting
    // attempt for any unknown id.
    const std::optional<UsageSignInAttempt> attempt =
        coordinator->hasAttempt(id) ? std::optional(coordinator->attempt(id)) : std::nullopt;

    switch (role) {
    case AccountIdRole:
        return id;
    case ProviderRole:
        return account.providerName();
    case TitleRole:
        return UsageAccountText::title(account);
    case SubtitleRole:
        return subtitleOf(account, state, m_state.home());
    case PlanRole:
        return planOf(state);
    case IsLoadingRole:
        return state.isLoading;
    case BodyRole:
        return bodyOf(state, attempt);
    case MessageRole:
        // Only signed-out, missing-tool and failed states carry a message; the rest give an empty
        // string.
        switch (state.status) {
        case UsageAccountState::Status::signedOut:
            return QStringLiteral("Signed out");
        case UsageAccountState::Status::cliMissing:
            return UsageTabState::toolMissingText(account.provider);
        case UsageAccountState::Status::failed:
            return state.message;
        default:
            return QString();
        }
    case ActionTitleRole:
        switch (state.status) {
        case UsageAccountState::Status::signedOut:
            return QStringLiteral("Sign in");
        case UsageAccountState::Status::cliMissing:
            return QStringLiteral("Get it");
        case UsageAccountState::Status::failed:
            return QStringLiteral("Retry");
        default:
            return QString();
        }
    case BarsRole: {
        QVariantList bars;
        if (state.snapshot) {
            // Uses the last tick's time rather than the clock, so reset texts advance only on
            // ticks.
            for (const UsageWindow &window : UsageStyle::visibleWindows(state.snapshot->windows, m_state.now()))
                bars.append(QVariant::fromValue(UsageStyle::bar(window, m_state.now())));
        }
        return bars;
    }
    case PhaseRole:
        return attempt ? attempt->phaseName() : QString();
    case PhaseMessageRole:
        return attempt ? attempt->message : QString();
    case HasSignInLinkRole:
        return attempt && (!attempt->authURL.isEmpty() || !attempt->fallbackURL.isEmpty());
    case AcceptsCodeRole:
        return attempt && attempt->acceptsCode;
    case LinkNoteRole: {
        const std::optional<UsageTabState::FailedLink> failed = m_state.failedLink(id);
        return failed ? failed->note : QString();
    }
    case FailedLinkRole: {
        const std::optional<UsageTabState::FailedLink> failed = m_state.failedLink(id);
        return failed ? failed->link.toString(QUrl::FullyEncoded) : QString();
    }
    case SignInAgainTitleRole:
        // With a warning the action first asks for confirmation, which the ellipsis announces.
        return UsageAccountText::signInAgainWarning(account) ? QStringLiteral("Sign in again…")
                                                             : QStringLiteral("Sign in again");
    case ConfirmTitleRole:
        return QStringLiteral("Change your %1 login?").arg(UsageProviders::displayName(account.provider));
    case ConfirmMessageRole:
        return UsageAccountText::signInAgainWarning(account).value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> UsageCardListModel::roleNames() const
{
    return {{AccountIdRole, "accountId"},
            {ProviderRole, "provider"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {PlanRole, "plan"},
            {IsLoadingRole, "isLoading"},
            {BodyRole, "body"},
            {MessageRole, "message"},
            {ActionTitleRole, "actionTitle"},
            {BarsRole, "bars"},
            {PhaseRole, "phase"},
            {PhaseMessageRole, "phaseMessage"},
            {HasSignInLinkRole, "hasSignInLink"},
            {AcceptsCodeRole, "acceptsCode"},
            {LinkNoteRole, "linkNote"},
            {FailedLinkRole, "failedLink"},
            {SignInAgainTitleRole, "signInAgainTitle"},
            {ConfirmTitleRole, "confirmTitle"},
            {ConfirmMessageRole, "confirmMessage"}};
}

// A changed id list (an account added, removed or moved) resets the model; the same list only
// marks every row changed. An empty list emits nothing, since there is no row to name.
void UsageCardListModel::update()
{
    QStringList ids;
    for (const UsageAccount &account : m_state.monitor().accounts())
        ids.append(account.id());
    if (ids != m_ids) {
        beginResetModel();
        m_ids = ids;
        endResetModel();
    } else if (!m_ids.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1));
    }
}

UsageFoundListModel::UsageFoundListModel(QString home, QObject *parent)
    : QAbstractListModel(parent)
    , m_home(std::move(home))
{}

int UsageFoundListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_accounts.size());
}

QVariant UsageFoundListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_accounts.size())
        return {};
    const UsageAccount &account = m_accounts.at(index.row());
    switch (role) {
    case AccountIdRole:
        return account.id();
    case ProviderRole:
        return account.providerName();
    case LabelRole:
        return account.label;
    case LocationRole:
        return UsageAccountText::location(account, m_home);
    default:
        return {};
    }
}

QHash<int, QByteArray> UsageFoundListModel::roleNames() const
{
    return {{AccountIdRole, "accountId"}, {ProviderRole, "provider"}, {LabelRole, "label"}, {LocationRole, "location"}};
}

void UsageFoundListModel::setAccounts(const QList<UsageAccount> &accounts)
{
    // An equal list skips the reset, so a repeated discovery doesn't rebuild the view.
    if (accounts == m_accounts)
        return;
    beginResetModel();
    m_accounts = accounts;
    endResetModel();
}

UsageTabState::UsageTabState(UsageMonitor &monitor, Clock &clock, OpenURL openURL, QString home, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_clock(clock)
    , m_openURL(std::move(openURL))
    , m_home(std::move(home))
    , m_cards(new UsageCardListModel(*this, this))
    , m_found(new UsageFoundListModel(m_home, this))
    , m_now(clock.now())
{
    // The initial ids let accountsDidChange() tell a real change of accounts from a state-only
    // one.
    for (const UsageAccount &account : monitor.accounts())
        m_accountIds.append(account.id());
    m_cards->update();
    connect(&m_monitor, &UsageMonitor::accountsChanged, this, &UsageTabState::accountsDidChange);
    connect(&m_monitor, &UsageMonitor::statesChanged, this, [this] {
        m_cards->update();
        Q_EMIT summaryChanged();
    });
    // Attempt changes refresh only the cards; the summary texts don't read attempts.
    connect(m_monitor.signIn(), &UsageSignInCoordinator::attemptsChanged, m_cards, &UsageCardListModel::update);
}

UsageTabState::~UsageTabState() = default;

bool UsageTabState::hasAccounts() const
{
    return !m_monitor.accounts().isEmpty();
}

QString UsageTabState::moreFoundText() const
{
    const qsizetype count = m_found->accounts().size();
    if (count == 1)
        return QStringLiteral("1 more account found");
    return QStringLiteral("%1 more accounts found").arg(count);
}

QString UsageTabState::connectTitle() const
{
    if (m_isConnecting)
        return QStringLiteral("Connecting…");
    // One found account reads "Connect", three read "Connect all 3".
    const qsizetype count = m_found->accounts().size();
    if (count == 1)
        return QStringLiteral("Connect");
    return QStringLiteral("Connect all %1").arg(count);
}

QString UsageTabState::mostRoomText() const
{
    const QHash<UsageProvider, UsageAccount> room = m_monitor.mostRoomNow();
    QStringList parts;
    // Providers follow UsageProviders::all(); each with two or more connected accounts and a pick
    // from mostRoomNow() adds "<name> · <label>", e.g. "Most room: <name> · Work".
    for (const UsageProvider provider : UsageProviders::all()) {
        qsizetype connected = 0;
        for (const UsageAccount &account : m_monitor.accounts())
            connected += account.provider == provider ? 1 : 0;
        // With one account there is no choice to point at.
        if (connected < 2 || !room.contains(provider))
            continue;
        parts.append(UsageProviders::displayName(provider) + QStringLiteral(" · ") + room.value(provider).label);
    }
    if (parts.isEmpty())
        return {};
    return QStringLiteral("Most room: ") + parts.join(QStringLiteral(", "));
}

QString UsageTabState::updatedText() const
{
    return UsageStyle::updatedText(m_monitor.lastUpdated(), m_now).value_or(QString());
}

void UsageTabState::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        // Ticking first makes the times fresh before the first interval passes.
        tick();
        m_ticker = m_clock.startRepeating(tickInterval, [this] { tick(); });
        discover();
    } else {
        m_ticker.reset();
        // A discovery still running is of no use once the tab is gone.
        ++m_discoveryGeneration;
    }
    Q_EMIT activeChanged();
}

void UsageTabState::tick()
{
    m_now = m_clock.now();
    m_cards->update();
    Q_EMIT summaryChanged();
}

void UsageTabState::accountsDidChange()
{
    QStringList ids;
    for (const UsageAccount &account : m_monitor.accounts())
        ids.append(account.id());
    // A disconnected account's failed setup page is not shown again if it comes back.
    m_installPageFailed.removeIf([&ids](const QString &id) { return !ids.contains(id); });
    m_cards->update();
    Q_EMIT summaryChanged();
    // Only a changed id list emits accountsChanged() and, while the tab is active, rediscovers so
    // the found list follows the connected accounts.
    if (ids == m_accountIds)
        return;
    m_accountIds = ids;
    Q_EMIT accountsChanged();
    if (m_active)
        discover();
}

void UsageTabState::discover()
{
    // Each call takes a new generation; an earlier run still awaiting then fails the check and
    // drops its result.
    auto running = runDiscovery(QPointer(this), QPointer(&m_monitor), ++m_discoveryGeneration);
    Q_UNUSED(running);
}

QCoro::Task<> UsageTabState::runDiscovery(QPointer<UsageTabState> self, QPointer<UsageMonitor> monitor,
                                          qint64 generation)
{
    if (!monitor)
        co_return;
    auto discovering = monitor->discoverAccounts();
    const QList<UsageAccount> found = co_await std::move(discovering);
    // A newer discovery replaces this one.
    if (!self || self->m_discoveryGeneration != generation)
        co_return;
    // An unchanged result emits nothing, so the found list and its texts don't flicker on each
    // discovery.
    if (found == self->m_found->accounts())
        co_return;
    self->m_found->setAccounts(found);
    Q_EMIT self->foundChanged();
    Q_EMIT self->connectTitleChanged();
}

void UsageTabState::setConnecting(bool connecting)
{
    if (connecting == m_isConnecting)
        return;
    m_isConnecting = connecting;
    Q_EMIT isConnectingChanged();
    Q_EMIT connectTitleChanged();
}

void UsageTabState::connectAll()
{
    // A second connect while one runs is ignored; runConnect() clears the flag when the monitor's
    // connectAll() ends, or at once if the monitor is gone.
    if (m_isConnecting)
        return;
    setConnecting(true);
    auto running = runConnect(QPointer(this), QPointer(&m_monitor));
    Q_UNUSED(running);
}

QCoro::Task<> UsageTabState::runConnect(QPointer<UsageTabState> self, QPointer<UsageMonitor> monitor)
{
    if (monitor) {
        auto connecting = monitor->connectAll();
        co_await std::move(connecting);
    }
    if (self)
        self->setConnecting(false);
}

void UsageTabState::refresh()
{
    m_monitor.refreshNow();
}

void UsageTabState::panelOpened()
{
    m_monitor.notePanelOpened();
}

void UsageTabState::signIn(const QString &id)
{
    m_monitor.startSignIn(id);
}

// Returns true when the view must confirm first (the account has a warning) and starts nothing;
// otherwise starts the sign-in and returns false. An unknown id returns false.
bool UsageTabState::signInAgain(const QString &id)
{
    const std::optional<UsageAccount> found = m_monitor.store().account(id);
    if (!found)
        return false;
    if (UsageAccountText::signInAgainWarning(*found))
        return true;
    m_monitor.signIn()->start(*found);
    return false;
}

void UsageTabState::disconnect(const QString &id)
{
    m_monitor.disconnect(id);
}

void UsageTabState::cancelSignIn(const QString &id)
{
    auto running = m_monitor.signIn()->cancel(id);
    Q_UNUSED(running);
}

void UsageTabState::submitCode(const QString &id, const QString &code)
{
    const QString trimmed = code.trimmed();
    // A code of only whitespace is not sent.
    if (trimmed.isEmpty())
        return;
    auto running = m_monitor.signIn()->submitCode(trimmed, id);
    Q_UNUSED(running);
}

bool UsageTabState::canSubmitCode(const QString &code)
{
    // True at the first character that is neither a space nor a tab; an empty code gives false.
    for (const QChar c : code) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return true;
    }
    return false;
}

void UsageTabState::openSignInLink(const QString &id)
{
    m_monitor.signIn()->openLinkAgain(id);
}

void UsageTabState::openInstallPage(const QString &id)
{
    const std::optional<UsageAccount> found = m_monitor.store().account(id);
    if (!found || !m_openURL)
        return;
    // A recorded failure is cleared before trying again, so the note disappears while the new
    // opening runs and returns only if it fails as well.
    if (m_installPageFailed.remove(id))
        m_cards->update();
    runOpenInstallPage(this, id, m_openURL(installURL(found->provider)));
}

QCoro::Task<> UsageTabState::runOpenInstallPage(QPointer<UsageTabState> self, QString id, QCoro::Task<bool> opening)
{
    const bool opened = co_await std::move(opening);
    // Only a failure is recorded; a success leaves the set as openInstallPage() cleared it.
    if (opened || !self)
        co_return;
    self->m_installPageFailed.insert(id);
    self->m_cards->update();
}

std::optional<UsageTabState::FailedLink> UsageTabState::failedLink(const QString &id) const
{
    const UsageSignInCoordinator *coordinator = m_monitor.signIn();
    // A waiting attempt whose browser failed shows its link; any other attempt that hasn't
    // succeeded hides both notes.
    if (coordinator->hasAttempt(id)) {
        const UsageSignInAttempt attempt = coordinator->attempt(id);
        const QUrl link = !attempt.authURL.isEmpty() ? attempt.authURL : attempt.fallbackURL;
        if (attempt.phase == UsageSignInAttempt::Phase::waiting && attempt.browserFailed &&
            UsageSignInCoordinator::isSafeLink(link))
            return FailedLink{signInLinkFailedText, link};
        if (attempt.phase != UsageSignInAttempt::Phase::succeeded)
            return std::nullopt;
    }
    // The install note needs a recorded failure and the missing-tool status, so it vanishes once
    // the tool is found.
    if (!m_installPageFailed.contains(id) || m_monitor.state(id).status != UsageAccountState::Status::cliMissing)
        return std::nullopt;
    const std::optional<UsageAccount> found = m_monitor.store().account(id);
    if (!found)
        return std::nullopt;
    return FailedLink{installPageFailedText, installURL(found->provider)};
}

void UsageTabState::copyFailedLink(const QString &id) const
{
    // Copies the same link the card shows, fully encoded; without a failed link or a clipboard
    // nothing happens.
    const std::optional<FailedLink> failed = failedLink(id);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (failed && clipboard)
        clipboard->setText(failed->link.toString(QUrl::FullyEncoded));
}

QString UsageTabState::toolMissingText(UsageProvider provider)
{
    // Any provider other than claude gets the Codex text, and likewise the Codex page in
    // installURL().
    return provider == UsageProvider::claude ? QStringLiteral("Claude Code isn't installed.")
                                             : QStringLiteral("Codex CLI isn't installed.");
}

QUrl UsageTabState::installURL(UsageProvider provider)
{
    return provider == UsageProvider::claude
               ? QUrl(QStringLiteral("https://docs.anthropic.com/en/docs/claude-code/setup"))
               : QUrl(QStringLiteral("https://developers.openai.com/codex/cli"));
}
