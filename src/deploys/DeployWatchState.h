#pragma once

#include "core/DeployWatching.h"
#include "deploys/Completion.h"
#include "deploys/DeployClient.h"
#include "deploys/DeployClientFactory.h"
#include "deploys/DeployHistory.h"
#include "deploys/DeployPlatform.h"
#include "deploys/DeployViewData.h"
#include "deploys/Deployment.h"
#include "platform/Cancellation.h"
#include "platform/ProvidedSingleton.h"
#include "platform/UserError.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class ChangeNotifications;
class Clock;
class DeployAPIError;
class KeychainStore;
class LocalNotifications;
class OneShotTimer;
class Preferences;

// A platform's flash in the menu bar: the completions and new releases of the last
// 4 s combined into one short-lived pill. Only succeeded and failed are stored.
struct DeployFlash {
    DeployOutcome outcome = DeployOutcome::succeeded;
    qint64 count = 1;

    bool operator==(const DeployFlash &) const = default;
};

// Why the last deployments poll of a platform failed.
enum class DeployFailureKind { unauthorized, rateLimited, unreachable };

// One platform's last poll state.
struct DeployPlatformStatus {
    // The active list of the last successful poll, kept through failures.
    QList<Deployment> deployments;
    // The last failure's text (of the deployments poll, or of the releases poll).
    std::optional<QString> error;
    std::optional<DeployFailureKind> failure;
    // Once any result that was not a cancellation has been stored.
    bool hasLoaded = false;
    std::optional<QDateTime> lastPolled;
    // The end of the back-off.
    std::optional<QDateTime> retryAfter;
    // Failures in a row that started a back-off.
    qint64 failures = 0;
    QSet<QString> seenReleases;
    // When the platform's first release list arrived; releases before it are never announced.
    std::optional<QDateTime> releaseBaseline;

    bool operator==(const DeployPlatformStatus &) const = default;
};

// The outcome of a connection test: the number of running deployments, and the text of
// a failure of the release list, which does not fail the test.
struct DeployConnectionTest {
    qint64 activeCount = 0;
    std::optional<QString> warning;
};

// A connection test that failed with the text the last poll recorded.
class DeployTestFailure : public UserError
{
public:
    using UserError::UserError;
};

// Watches the deployments of every configured hosting platform while watching is on:
// a poll pass 15 s after the previous one ended, each platform at its own minimum gap
// and back-off; completion notices and menu-bar flashes; the recent-deploy history;
// the platforms' tokens and fields; the connection test. One process-wide instance,
// built and owned by the app; everything runs on the main thread.
class DeployWatchState : public DeployWatching, public ProvidedSingleton<DeployWatchState>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    // The derived views change together whenever a status, a token or isEnabled changes.
    Q_PROPERTY(QVariantList deployments READ deploymentRows NOTIFY deploysChanged)
    Q_PROPERTY(QVariantList errors READ errorLines NOTIFY deploysChanged)
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY deploysChanged)
    Q_PROPERTY(bool hasConfiguredPlatforms READ hasConfiguredPlatforms NOTIFY deploysChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY deploysChanged)
    Q_PROPERTY(bool isHistoryExpanded READ isHistoryExpanded NOTIFY isHistoryExpandedChanged)
    Q_PROPERTY(bool isLoadingHistory READ isLoadingHistory NOTIFY isLoadingHistoryChanged)
    Q_PROPERTY(QVariantList recentDeployments READ recentDeploymentRows NOTIFY historyChanged)
    // "Couldn't load <platform> history." per platform whose last history load failed.
    Q_PROPERTY(QStringList historyFailureLines READ historyFailureLines NOTIFY historyChanged)

public:
    static inline const QString enabledKey = QStringLiteral("coolify.enabled");
    static inline const QString historyExpandedKey = QStringLiteral("deploys.historyExpanded");
    // The combined history's length.
    static constexpr int historyLength = 5;

    using UrlOpener = std::function<void(const QUrl &)>;

    // Every reference outlives this object. `openUrl` shows a page in the default browser.
    DeployWatchState(Preferences &preferences, KeychainStore &keychain, LocalNotifications &notifications,
                     ChangeNotifications &changes, Clock &clock, const DeployClientFactory &clients, UrlOpener openUrl,
                     QObject *parent = nullptr);
    ~DeployWatchState() override;

    // On/off, configuration and tokens.
    [[nodiscard]] bool isEnabled() const override { return m_isEnabled; }
    Q_INVOKABLE void setEnabled(bool enabled) override;
    [[nodiscard]] QList<DeployPlatform> configuredPlatforms();
    [[nodiscard]] bool hasConfiguredPlatforms() { return !configuredPlatforms().isEmpty(); }
    [[nodiscard]] std::optional<QString> fieldValue(DeployPlatform platform) const;
    // The cached token; while it is not known yet, starts reading it from the keychain
    // off the main thread and answers none until the read has ended.
    [[nodiscard]] std::optional<QString> token(DeployPlatform platform);
    // The token, waiting for a keychain read when none has been made yet.
    [[nodiscard]] QCoro::Task<std::optional<QString>> loadToken(DeployPlatform platform);
    // Throws DeployAPIError (a refused Coolify address), UserError (a token or field longer
    // than its limit) or KeychainError; stores nothing then.
    void saveConfiguration(DeployPlatform platform, const QString &field, const QString &token);
    void setCachedToken(const std::optional<QString> &token, DeployPlatform platform);
    void restartForNewConfiguration(DeployPlatform platform);
    // Deletes the platform's saved token (a missing one counts as deleted), then forgets
    // it and restarts the platform. Throws KeychainError when the token may still be
    // stored; the cached token then stays as it was.
    void removeToken(DeployPlatform platform);
    [[nodiscard]] qint64 tokenRevision() const { return m_tokenRevision; }

    // Polling.
    void startPolling();
    [[nodiscard]] bool isPolling() const { return m_pollTimer != nullptr || m_loopPassRunning; }
    [[nodiscard]] QCoro::Task<> refresh(bool force);
    [[nodiscard]] bool isRefreshing() const { return m_refreshPass != nullptr; }
    [[nodiscard]] qint64 generation() const { return m_generation; }
    [[nodiscard]] const QHash<DeployPlatform, DeployPlatformStatus> &statuses() const { return m_statuses; }
    [[nodiscard]] const QHash<DeployPlatform, DeployFlash> &flashes() const { return m_flashes; }

    // Derived views, recomputed at every read from the configured platforms' statuses.
    [[nodiscard]] QList<Deployment> deployments();
    [[nodiscard]] QList<std::pair<DeployPlatform, QString>> errors();
    [[nodiscard]] QList<std::pair<DeployPlatform, DeployFailureKind>> failures();
    [[nodiscard]] bool hasLoaded();
    [[nodiscard]] QString subtitle() const override;

    // Opens the deployment's page when it is an http(s) address, else the platform's dashboard.
    void open(const Deployment &deployment);
    // The active or recent deployment with that id.
    Q_INVOKABLE void openDeployment(const QString &deploymentId);
    // "Check now": a forced pass, then the history when it is shown.
    Q_INVOKABLE void checkNow();

    // History.
    [[nodiscard]] bool isHistoryExpanded() const { return m_isHistoryExpanded; }
    Q_INVOKABLE void setHistoryExpanded(bool expanded);
    [[nodiscard]] bool isLoadingHistory() const { return m_history.isLoading(); }
    [[nodiscard]] std::optional<QDateTime> historyLoadedAt() const { return m_history.loadedAt(); }
    [[nodiscard]] QList<Deployment> recentDeployments();
    [[nodiscard]] QList<DeployPlatform> failedHistoryPlatforms();
    Q_INVOKABLE void loadHistoryIfStale();
    void reloadHistory();
    // A view tells whether it has the history's header on screen; it counts until it says
    // otherwise or goes. A change that makes the history out of date (a finished deploy,
    // "Check now", a new configuration) reloads it only while some view shows it; otherwise
    // the next view that shows it loads it.
    Q_INVOKABLE void setHistoryShown(QObject *view, bool shown);
    [[nodiscard]] bool isHistoryShown() const { return !m_historyViews.isEmpty(); }
    // Newest first, undated last, ties in input order; at most five.
    [[nodiscard]] static QList<Deployment> latest(QList<Deployment> deployments);

    // The connection test of the settings: the running count. Throws DeployAPIError
    // notConfigured, DeployTestFailure with the last poll's failure, or the client's error.
    [[nodiscard]] QCoro::Task<DeployConnectionTest> testConnection(DeployPlatform platform);

    // Pure parts, public for their tests.
    [[nodiscard]] static QList<Deployment> finishedDeployments(const QList<Deployment> &previous,
                                                               const QList<Deployment> &current);
    [[nodiscard]] static QList<LiveRelease> newReleases(const QList<LiveRelease> &releases, const QSet<QString> &seen,
                                                        const QDateTime &baseline);
    [[nodiscard]] static std::optional<QString> notificationTitle(const QString &appName,
                                                                  std::optional<DeployOutcome> outcome);
    [[nodiscard]] static std::optional<QString>
    failureSubtitle(const QList<std::pair<DeployPlatform, DeployFailureKind>> &failures);

    // Rows for the views.
    [[nodiscard]] QVariantList deploymentRows();
    [[nodiscard]] QVariantList errorLines();
    [[nodiscard]] QVariantList recentDeploymentRows();
    [[nodiscard]] QStringList historyFailureLines();

Q_SIGNALS:
    void isEnabledChanged();
    void deploysChanged();
    void flashesChanged();
    void isHistoryExpandedChanged();
    void isLoadingHistoryChanged();
    void historyChanged();

private:
    using Outcome = std::variant<QList<Deployment>, std::exception_ptr>;
    using ReleasesOutcome = std::variant<QList<LiveRelease>, std::exception_ptr>;
    struct PollResult {
        Outcome deployments;
        ReleasesOutcome releases;
    };
    struct Pass {
        bool forced = false;
        std::shared_ptr<Completion> done = std::make_shared<Completion>();
        CancellationSource cancel;
    };
    struct KeychainBackoff {
        qint64 failures = 0;
        QDateTime until;
    };

    QCoro::Task<> runLoopPass(quint64 loop);
    void scheduleNextPass(quint64 loop);
    void stopPolling();
    QCoro::Task<> performRefresh(bool force, std::shared_ptr<Pass> pass);
    QCoro::Task<> pollChild(DeployPlatform platform, std::shared_ptr<const DeployClient> client, qint64 generation,
                            CancellationToken cancel, std::shared_ptr<int> remaining,
                            std::shared_ptr<Completion> allDone);
    static QCoro::Task<PollResult> poll(std::shared_ptr<const DeployClient> client, CancellationToken cancel);
    void apply(const PollResult &result, DeployPlatform platform, const std::shared_ptr<const DeployClient> &client);
    void applyReleases(const ReleasesOutcome &releases, DeployPlatformStatus &status);
    QCoro::Task<> completeDeployment(Deployment deployment, std::shared_ptr<const DeployClient> client,
                                     qint64 generation);
    QCoro::Task<std::optional<DeployOutcome>> announceCompletion(Deployment deployment,
                                                                 std::shared_ptr<const DeployClient> client);
    void announce(const LiveRelease &release);
    void flash(DeployFlash flash, DeployPlatform platform);
    void clearFlash(DeployPlatform platform);

    std::shared_ptr<const DeployClient> clientFor(DeployPlatform platform);
    void startTokenRead(DeployPlatform platform);
    void resetWatchState();
    void cancelRefresh();
    void backOffHistory(DeployPlatform platform, const DeployAPIError &error);
    // Reloads the history when it is shown, or marks it out of date.
    void historyIsOutdated();
    void postChange();
    [[nodiscard]] std::optional<Deployment> findDeployment(const QString &deploymentId);

    Preferences &m_preferences;
    KeychainStore &m_keychain;
    LocalNotifications &m_notifications;
    ChangeNotifications &m_changes;
    Clock &m_clock;
    const DeployClientFactory &m_clients;
    UrlOpener m_openUrl;

    bool m_isEnabled;
    QHash<DeployPlatform, DeployPlatformStatus> m_statuses;
    QHash<DeployPlatform, DeployFlash> m_flashes;
    QHash<DeployPlatform, std::shared_ptr<OneShotTimer>> m_flashExpiry;
    QHash<DeployPlatform, std::optional<QString>> m_tokenCache;
    QHash<DeployPlatform, KeychainBackoff> m_keychainBackoff;
    // The last keychain failure logged: the same failure of every platform's read (no
    // default keyring, a locked one) is one condition and is logged once, until a read
    // succeeds or fails differently.
    QString m_loggedKeychainFailure;
    // Reads under way, and a count per platform that a newer cached token bumps, so a
    // read that ends after setCachedToken is dropped.
    QHash<DeployPlatform, std::shared_ptr<Completion>> m_tokenReads;
    QHash<DeployPlatform, quint64> m_tokenEpoch;
    // Keychain reads run here, one at a time; the destructor waits for the one under way,
    // which uses the keychain this object was given.
    QThreadPool m_keychainThread;
    qint64 m_tokenRevision = 0;

    quint64 m_loop = 0;
    bool m_loopPassRunning = false;
    std::unique_ptr<OneShotTimer> m_pollTimer;
    std::shared_ptr<Pass> m_refreshPass;
    qint64 m_generation = 0;

    bool m_isHistoryExpanded;
    DeployHistory m_history;
    // The views that show the history, each with its connection to its own end.
    QHash<const QObject *, QMetaObject::Connection> m_historyViews;
    // A reload was due while no view showed the history.
    bool m_isHistoryOutdated = false;
};
