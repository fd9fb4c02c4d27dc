#pragma once

#include "platform/DesktopLinks.h"
#include "platform/ProvidedSingleton.h"
#include "usage/AsyncSupport.h"
#include "usage/UsageAccountListModel.h"
#include "usage/UsageBadge.h"
#include "usage/UsageClient.h"
#include "usage/UsageFetch.h"
#include "usage/UsageModel.h"
#include "usage/UsageSignInCoordinator.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class ChangeNotifications;
class CLILocator;
class Clock;
class Preferences;
class UsageAccountStore;

// Everything the monitor knows about one connected account between two refreshes.
struct UsageAccountState {
    enum class Status { failed, idle, loading, ok, signedOut, cliMissing, unavailable };

    std::optional<UsageIdentity> identity;
    // The last successful reading; it stays through later failures.
    std::optional<UsageSnapshot> snapshot;
    Status status = Status::idle;
    // The failure's text; only for the failed status.
    QString message;
    bool isLoading = false;
    // The start of the refresh whose outcome was applied last.
    std::optional<QDateTime> lastAttempt;
    std::optional<QDateTime> retryAfter;
    qint64 failures = 0;

    // signedOut, cliMissing and unavailable: not retried by the poll.
    [[nodiscard]] bool isSettled() const
    {
        return status == Status::signedOut || status == Status::cliMissing || status == Status::unavailable;
    }
    [[nodiscard]] static QString statusName(Status status);

    bool operator==(const UsageAccountState &) const = default;
};

// The one scheduler and observable state of usage polling: it mirrors the connected
// accounts, keeps one state per account, decides which are due, runs at most two CLI
// queries at a time (never two for one profile folder), records each outcome with
// back-off, and posts "VarneloUsageDidChange" with itself as the object. It owns the
// account store, the sign-in coordinator and the summaries views read. Main thread only.
class UsageMonitor : public QObject, public ProvidedSingleton<UsageMonitor>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(UsageAccountListModel *accounts READ accountModel CONSTANT)
    Q_PROPERTY(int accountCount READ accountCount NOTIFY accountsChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(QDateTime lastUpdated READ lastUpdatedValue NOTIFY statesChanged)
    Q_PROPERTY(QStringList mostRoomAccountIds READ mostRoomAccountIds NOTIFY statesChanged)
    Q_PROPERTY(bool menuBarBadgeEnabled READ menuBarBadgeEnabled WRITE setMenuBarBadgeEnabled NOTIFY
                   menuBarBadgeEnabledChanged)
    Q_PROPERTY(UsageSignInCoordinator *signIn READ signIn CONSTANT)

public:
    enum class RefreshMode { scheduled = 0, panel = 1, force = 2 };
    Q_ENUM(RefreshMode)

    static inline const QString badgeEnabledKey = QStringLiteral("usage.menuBarBadgeEnabled");
    static constexpr double badgeThreshold = 80.0;

    struct Dependencies {
        QHash<UsageProvider, std::shared_ptr<UsageClient>> clients;
        QHash<UsageProvider, std::shared_ptr<UsageSignInStarting>> starters;
        // Finds the logins on the machine; runs on a worker thread.
        std::function<QList<UsageAccount>()> discover;
        DesktopLinks::Opener openURL;
        std::chrono::milliseconds pollInterval{300000};
        bool autoStartAllowed = false;
        // Kept alive with the monitor: the locator the default clients ask.
        std::shared_ptr<CLILocator> locator;
    };

    // `clock` is the monitor's time for every comparison and its poll interval; the app
    // gives the boot-time clock, so time asleep counts.
    UsageMonitor(Dependencies dependencies, Clock &clock, Preferences &preferences, ChangeNotifications &changes,
                 QObject *parent = nullptr);
    ~UsageMonitor() override;

    // The app's monitor: the two tools' clients (20 s answers) and sign-in starters (600 s),
    // found by one locator in `home` (the user's home folder), where the profiles are
    // discovered too; the poll runs unless under test.
    [[nodiscard]] static std::unique_ptr<UsageMonitor> makeDefault(Clock &clock, Preferences &preferences,
                                                                   ChangeNotifications &changes,
                                                                   const QString &home = QDir::homePath());

    [[nodiscard]] const QList<UsageAccount> &accounts() const { return m_accounts; }
    [[nodiscard]] const QHash<QString, UsageAccountState> &states() const { return m_states; }
    // A missing state reads as fresh.
    [[nodiscard]] UsageAccountState state(const QString &id) const { return m_states.value(id); }
    [[nodiscard]] UsageAccountListModel *accountModel() const { return m_model; }
    [[nodiscard]] int accountCount() const { return int(m_accounts.size()); }
    [[nodiscard]] UsageSignInCoordinator *signIn() const { return m_signIn; }
    [[nodiscard]] UsageAccountStore &store() const { return *m_store; }
    [[nodiscard]] CLILocator *locator() const { return m_locator.get(); }
    [[nodiscard]] qint64 epoch(const QString &id) const { return m_epochs.value(id, 0); }
    [[nodiscard]] const QSet<QString> &inFlightProfiles() const { return m_inFlightProfiles; }

    [[nodiscard]] bool isRefreshing() const;
    [[nodiscard]] std::optional<QDateTime> lastUpdated() const;
    [[nodiscard]] QDateTime lastUpdatedValue() const { return lastUpdated().value_or(QDateTime()); }
    [[nodiscard]] QHash<UsageProvider, UsageAccount> mostRoomNow() const;
    [[nodiscard]] QStringList mostRoomAccountIds() const;
    [[nodiscard]] std::optional<UsageBadge> menuBarBadge() const;
    [[nodiscard]] bool menuBarBadgeEnabled() const { return m_menuBarBadgeEnabled; }
    // Stores and announces every write; observers hear only a real change.
    void setMenuBarBadgeEnabled(bool enabled);

    // Starts the poll loop once: a poll at once, then one 300 s after each has ended.
    Q_INVOKABLE void start();
    // A panel refresh unless the last full check is at most 60 s old.
    QCoro::Task<> panelOpened();
    // Refreshes the due accounts (of `ids`, or all); returns when a refresh covering the request has finished.
    QCoro::Task<> run(RefreshMode mode, std::optional<QSet<QString>> ids = std::nullopt);
    QCoro::Task<> connect(UsageAccount account);
    QCoro::Task<> connectAll();
    QCoro::Task<QList<UsageAccount>> discoverAccounts();
    void attach(const QList<UsageAccount> &accounts);
    Q_INVOKABLE void disconnect(const QString &id);
    void accountDidSignIn(const QString &id);
    // A sign-in found the account's tool missing.
    void accountCLIMissing(const QString &id);

    // Writes the store's list into `accounts` and announces it (after a rename in the store).
    void reloadAccounts();

    // What the views call, each starting the work and returning at once.
    // Refresh and Retry: the tools are looked for again, then every account is read.
    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE void notePanelOpened();
    Q_INVOKABLE void connectAllNow();
    // "Sign in", "Sign in again" and "Try again" of a connected account.
    Q_INVOKABLE void startSignIn(const QString &id);

    // Pure rules of the summaries.
    [[nodiscard]] static QList<UsageAccount> claimable(const QList<UsageAccount> &accounts,
                                                       const QSet<QString> &inFlight);
    [[nodiscard]] static std::optional<double> peak(const std::optional<UsageSnapshot> &snapshot, const QDateTime &now);
    [[nodiscard]] static QHash<UsageProvider, QString> mostRoom(const QList<UsageAccount> &accounts,
                                                                const QHash<QString, UsageAccountState> &states,
                                                                const QDateTime &now);
    [[nodiscard]] static std::optional<UsageBadge> menuBarBadge(const QList<UsageAccount> &accounts,
                                                                const QHash<QString, UsageAccountState> &states,
                                                                double threshold, const QDateTime &now);
    // Never throws: every failure is the outcome's result.
    static QCoro::Task<FetchOutcome> fetch(FetchJob job) { return fetchUsage(std::move(job)); }
    // 60 s doubling per failure in a row, at most 1800 s.
    [[nodiscard]] static std::chrono::seconds backoff(qint64 failures);

Q_SIGNALS:
    void accountsChanged();
    void statesChanged();
    void isRefreshingChanged();
    void menuBarBadgeEnabledChanged();

private:
    struct Refresh {
        RefreshMode mode;
        std::optional<QSet<QString>> ids;
        AsyncResult<bool> done;
        // Gives `done` at once when the monitor goes, so nothing waits on a refresh that
        // will never end.
        std::optional<TaskEnds::Registration> ending;
    };

    QCoro::Task<> performRefresh(RefreshMode mode, std::optional<QSet<QString>> ids);
    [[nodiscard]] bool isDue(RefreshMode mode, const UsageAccount &account, const QDateTime &now) const;
    [[nodiscard]] bool epochsUnchanged(const std::optional<QSet<QString>> &ids) const;
    void markLoading(const QList<FetchJob> &jobs);
    void apply(const FetchOutcome &outcome, const FetchJob &job);
    void setState(const QString &id, const UsageAccountState &state);
    void setAccounts(const QList<UsageAccount> &accounts);
    void post();
    static QCoro::Task<> pollLoop(QPointer<UsageMonitor> self, Clock &clock, std::chrono::milliseconds interval);

    QHash<UsageProvider, std::shared_ptr<UsageClient>> m_clients;
    std::function<QList<UsageAccount>()> m_discover;
    std::chrono::milliseconds m_pollInterval;
    bool m_autoStartAllowed;
    std::shared_ptr<CLILocator> m_locator;
    Clock &m_clock;
    Preferences &m_preferences;
    ChangeNotifications &m_changes;
    std::unique_ptr<UsageAccountStore> m_store;
    UsageSignInCoordinator *m_signIn;
    UsageAccountListModel *m_model;

    QList<UsageAccount> m_accounts;
    QHash<QString, UsageAccountState> m_states;
    bool m_menuBarBadgeEnabled = true;
    bool m_pollStarted = false;
    bool m_wasRefreshing = false;
    std::shared_ptr<Refresh> m_refresh;
    QHash<QString, qint64> m_refreshEpochs;
    std::optional<QDateTime> m_lastFullCheck;
    // When the last refresh ended, as it ended: the poll's interval counts from there.
    std::optional<QDateTime> m_refreshEnded;
    QHash<QString, qint64> m_epochs;
    QSet<QString> m_inFlightProfiles;
    // Accounts signed in again whose new login has not been read yet: its e-mail replaces
    // the stored one even when it has none.
    QSet<QString> m_signedInAgain;
    // The waits of the refresh and the poll: they end when the monitor goes.
    TaskEnds m_taskEnds{this};
};
