#pragma once

#include "platform/DesktopLinks.h"
#include "usage/UsageClient.h"

#include <QHash>
#include <QObject>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

// One sign-in attempt of one account, as the views show it.
struct UsageSignInAttempt {
    Q_GADGET
    Q_PROPERTY(QString phase READ phaseName CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(QUrl authURL MEMBER authURL CONSTANT)
    Q_PROPERTY(QUrl fallbackURL MEMBER fallbackURL CONSTANT)
    Q_PROPERTY(bool acceptsCode MEMBER acceptsCode CONSTANT)
    Q_PROPERTY(bool browserFailed MEMBER browserFailed CONSTANT)

public:
    enum class Phase { failed, starting, waiting, succeeded };

    Phase phase = Phase::starting;
    // The failure's text; only for the failed phase.
    QString message;
    // The https link opened in the browser.
    QUrl authURL;
    // A link the user can open by hand.
    QUrl fallbackURL;
    bool acceptsCode = false;
    // The last opening of the sign-in link failed: the URL handler found no browser, or
    // the one it started failed. The link is for the user to open by hand then.
    bool browserFailed = false;

    [[nodiscard]] QString phaseName() const;

    bool operator==(const UsageSignInAttempt &) const = default;
};

// Runs the sign-in attempts of the usage accounts, at most one per account: starts the
// tool's sign-in, publishes the attempt's phase and links, opens the sign-in link in the
// browser when it is https with a host (and again when asked), records whether the
// browser opened, passes pasted codes on, and reports a success.
//
// Each attempt carries a token; every step after a wait first checks that its token is
// still the account's, so a superseded or cancelled attempt changes nothing, and its tool
// is cancelled. A cancellation is never shown as a failure. Main thread only.
class UsageSignInCoordinator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The usage monitor owns the sign-in coordinator.")

public:
    static inline const QString blockedLinkMessage =
        QStringLiteral("The CLI asked Varnelo to open a link that isn't https, so it was blocked.");
    static inline const QString codeFailedMessage = QStringLiteral("Couldn't pass the code to the CLI.");

    UsageSignInCoordinator(QHash<UsageProvider, std::shared_ptr<UsageSignInStarting>> starters,
                           DesktopLinks::Opener openURL, QObject *parent = nullptr);
    // Cancels every sign-in still running: their tools stop, and the tasks following them
    // end as their progress ends, instead of waiting on a tool no one will ever see.
    ~UsageSignInCoordinator() override;

    // Called with the account id after an attempt succeeded.
    std::function<void(const QString &)> onSignedIn;
    // Called with the account id when an attempt found its tool missing; the attempt is
    // then dropped, so the account's state (the tool is missing) shows in its place.
    std::function<void(const QString &)> onCLIMissing;

    [[nodiscard]] const QHash<QString, UsageSignInAttempt> &attempts() const { return m_attempts; }
    [[nodiscard]] Q_INVOKABLE bool hasAttempt(const QString &id) const { return m_attempts.contains(id); }
    // The account's attempt; a fresh one (starting, no links) when it has none.
    [[nodiscard]] Q_INVOKABLE UsageSignInAttempt attempt(const QString &id) const { return m_attempts.value(id); }

    // Starts a new attempt for the account, replacing (and cancelling) any earlier one.
    void start(const UsageAccount &account);
    // Ends the account's attempt and removes it.
    QCoro::Task<> cancel(QString id);
    // Passes a pasted code to the account's running sign-in.
    QCoro::Task<> submitCode(QString code, QString id);
    // For the views: cancel() and submitCode() started, with nobody waiting.
    Q_INVOKABLE void cancelAttempt(const QString &id);
    Q_INVOKABLE void submitPastedCode(const QString &code, const QString &id);
    // Opens the attempt's sign-in link again (the one opened, else the one the tool
    // printed), and records whether the browser opened.
    Q_INVOKABLE void openLinkAgain(const QString &id);

    // An https link with a host: the only kind ever opened or offered.
    [[nodiscard]] static bool isSafeLink(const QUrl &url);

Q_SIGNALS:
    void attemptsChanged();

private:
    QCoro::Task<> run(UsageAccount account, std::shared_ptr<UsageSignInStarting> starter, QUuid token);
    QCoro::Task<> listen(QString id, std::shared_ptr<UsageSignInHandle> handle, QUuid token);
    // Started by listen() for the link the tool asks to open, and by openLinkAgain(); runs
    // until the URL handler exits, however long it stays in the foreground.
    QCoro::Task<> openLink(QString id, QUuid token, QUrl url);
    void rejectLink(const QString &id);
    [[nodiscard]] bool isCurrent(const QString &id, const QUuid &token) const;
    void finish(const QString &id, const QUuid &token, std::exception_ptr error);
    void setAttempt(const QString &id, const UsageSignInAttempt &attempt);
    void removeAttempt(const QString &id);
    static void cancelDetached(std::shared_ptr<UsageSignInHandle> handle);

    QHash<UsageProvider, std::shared_ptr<UsageSignInStarting>> m_starters;
    DesktopLinks::Opener m_openURL;
    QHash<QString, UsageSignInAttempt> m_attempts;
    QHash<QString, std::shared_ptr<UsageSignInHandle>> m_handles;
    QHash<QString, QUuid> m_tokens;
};
