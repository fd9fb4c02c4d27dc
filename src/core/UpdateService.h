#pragma once

#include "platform/UserError.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class Clock;
class Preferences;
class QNetworkAccessManager;

// A failed update check; what() is the sentence shown to the user.
class UpdateCheckError : public UserError
{
public:
    // `reason` completes "Couldn't check for updates: …".
    explicit UpdateCheckError(const QString &reason);
};

// What the update feed announces: the newest version and where to get it.
struct UpdateFeedEntry {
    QString version;
    QUrl downloadUrl;
    QString notes;
};

// The outcome of one update check.
class UpdateCheckResult
{
    Q_GADGET
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QUrl downloadUrl READ downloadUrl CONSTANT)
    Q_PROPERTY(QString notes READ notes CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)

public:
    enum class Kind {
        NotChecked, // no check has finished yet
        UpToDate,
        UpdateAvailable,
        NoUpdateSource,
        Failed,
    };
    Q_ENUM(Kind)

    UpdateCheckResult() = default;
    [[nodiscard]] static UpdateCheckResult upToDate();
    [[nodiscard]] static UpdateCheckResult updateAvailable(const UpdateFeedEntry &entry);
    [[nodiscard]] static UpdateCheckResult noUpdateSource();
    [[nodiscard]] static UpdateCheckResult failed(const QString &message);

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The newer version and its download address; set only for UpdateAvailable.
    [[nodiscard]] QString version() const { return m_version; }
    [[nodiscard]] QUrl downloadUrl() const { return m_downloadUrl; }
    [[nodiscard]] QString notes() const { return m_notes; }
    // The outcome as a sentence for the user; empty for NotChecked.
    [[nodiscard]] QString message() const { return m_message; }

    bool operator==(const UpdateCheckResult &other) const = default;

private:
    Kind m_kind = Kind::NotChecked;
    QString m_version;
    QUrl m_downloadUrl;
    QString m_notes;
    QString m_message;
};

// Looks for newer versions of Varnelo in a JSON feed whose address the build puts
// into the app's info resource ("VarneloUpdateFeedURL"):
//     {"version": "1.2.0", "url": "https://…/download", "notes": "…"}
// "notes" is optional. The automatic-check setting and the date of the last
// completed check live in the preferences, so they survive a relaunch.
class UpdateService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
    // Invalid when no check has ever completed.
    Q_PROPERTY(QDateTime lastUpdateCheckDate READ lastUpdateCheckDate NOTIFY lastUpdateCheckDateChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    // Whether the build names a feed to check; without one no check can find anything.
    Q_PROPERTY(bool hasUpdateSource READ hasUpdateSource CONSTANT)
    Q_PROPERTY(UpdateCheckResult lastResult READ lastResult NOTIFY lastResultChanged)

public:
    static inline const QString automaticallyChecksKey = QStringLiteral("updates.automaticallyChecks");
    static inline const QString lastCheckDateKey = QStringLiteral("updates.lastCheckDate");
    static constexpr std::chrono::milliseconds defaultTimeout{10000};
    // The most of a feed answer that is read: a feed is a few hundred bytes.
    static constexpr qint64 feedByteLimit = 1024 * 1024;

    // `feedAddress` is the feed's address as configured (empty: no update source);
    // `currentVersion` is the running version the feed is compared against;
    // `preferences` must outlive the service.
    UpdateService(const QString &feedAddress, Preferences &preferences, Clock &clock, const QString &currentVersion,
                  QObject *parent = nullptr);
    ~UpdateService() override;

    // The feed address the build wrote into the info resource (empty: none).
    [[nodiscard]] static QString configuredFeedAddress();

    // On until the user turns it off: the user's choice, kept whether or not the build
    // names an update source.
    [[nodiscard]] bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);
    [[nodiscard]] QDateTime lastUpdateCheckDate() const;
    [[nodiscard]] bool isChecking() const { return m_isChecking; }
    [[nodiscard]] bool hasUpdateSource() const { return !m_feedAddress.isEmpty(); }
    [[nodiscard]] UpdateCheckResult lastResult() const { return m_lastResult; }

    // A check the user asked for: its outcome is always reported through resultToPresent.
    // While a check runs, a new one is not started; a user request then makes the
    // running check report its outcome.
    Q_INVOKABLE void checkForUpdates();
    // The check at launch: runs only while automatic checks are on, and reports
    // nothing unless it finds an update.
    Q_INVOKABLE void checkInBackground();

    // How long one check may take before it fails.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Pure pieces of a check, public so they can be checked on their own.
    // Throws UpdateCheckError unless `json` is a feed object with a dotted numeric
    // version and an http or https download address.
    [[nodiscard]] static UpdateFeedEntry decodeFeed(const QByteArray &json);
    // The feed may only be fetched over https, or over http from this machine.
    [[nodiscard]] static bool isAllowedFeedUrl(const QUrl &url);
    // Numeric comparison, component by component, missing components counting as 0:
    // negative, zero or positive as `a` is older, the same or newer than `b`.
    // Both must be dotted numeric versions ("1", "1.2", "1.2.10").
    [[nodiscard]] static int compareVersions(const QString &a, const QString &b);
    [[nodiscard]] static bool isVersionNumber(const QString &version);

Q_SIGNALS:
    void automaticallyChecksForUpdatesChanged();
    void lastUpdateCheckDateChanged();
    void isCheckingChanged();
    void lastResultChanged();
    // An outcome the user should see: every user-started check, and a background
    // check that found an update. Emitted after isChecking has gone false.
    void resultToPresent(const UpdateCheckResult &result);

private:
    QCoro::Task<> runCheck(bool userInitiated);
    QCoro::Task<UpdateCheckResult> fetchResult();
    QCoro::Task<QByteArray> download(QUrl url);
    void setChecking(bool checking);
    void onPreferenceChanged(const QString &key);

    QString m_feedAddress;
    Preferences &m_preferences;
    Clock &m_clock;
    QString m_currentVersion;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    bool m_automaticallyChecks = true;
    QDateTime m_lastCheckDate;
    bool m_isChecking = false;
    // Set when the user asks while a background check runs, so its outcome is shown.
    bool m_reportOutcome = false;
    UpdateCheckResult m_lastResult;
};
