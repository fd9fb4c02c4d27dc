#pragma once

#include "platform/DesktopLinks.h"
#include "platform/ProvidedSingleton.h"
#include "usage/UsageModel.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class UsageMonitor;
class UsageTabState;

// One card per connected account, in the monitor's order, with everything the card shows
// already decided: its title and subtitle, its plan badge, which body it shows and that
// body's texts and bars, and the sign-in attempt's phase.
class UsageCardListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Usage tab's state owns its cards.")

public:
    enum Role {
        AccountIdRole = Qt::UserRole + 1,
        ProviderRole,
        TitleRole,
        SubtitleRole,
        PlanRole,
        IsLoadingRole,
        // "progress", "checking", "bars", "action" or "unavailable".
        BodyRole,
        // The action row's text and button title.
        MessageRole,
        ActionTitleRole,
        // UsageBar values, for the "bars" body; empty shows "No limits reported yet.".
        BarsRole,
        // The sign-in attempt: "starting", "waiting", "succeeded", "failed"; empty without one.
        PhaseRole,
        PhaseMessageRole,
        HasSignInLinkRole,
        AcceptsCodeRole,
        // Where opening a link failed (the sign-in link, or the setup page "Get it"
        // opens): the sentence that says so and the link for the user to open by hand;
        // both empty otherwise.
        LinkNoteRole,
        FailedLinkRole,
        // "Sign in again…" when signing in again asks first, else "Sign in again".
        SignInAgainTitleRole,
        ConfirmTitleRole,
        ConfirmMessageRole,
    };

    explicit UsageCardListModel(const UsageTabState &state, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // Rebuilds the rows when the account list changed, else re-reads every row in place.
    void update();

private:
    const UsageTabState &m_state;
    QStringList m_ids;
};

// The logins found on this machine that are not connected yet, in discovery order.
class UsageFoundListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Usage tab's state owns its found list.")

public:
    enum Role { AccountIdRole = Qt::UserRole + 1, ProviderRole, LabelRole, LocationRole };

    UsageFoundListModel(QString home, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<UsageAccount> &accounts() const { return m_accounts; }
    void setAccounts(const QList<UsageAccount> &accounts);

private:
    QString m_home;
    QList<UsageAccount> m_accounts;
};

// What the Usage tab shows and does, over the one usage monitor: the cards, the logins
// found but not connected, the most-room summary and the update time, and the actions of
// the cards, the connect view and the sign-in progress. While the tab is on screen
// (`active`) the bars and the summary are re-read every 30 s, so reset and update times
// age without a refresh, and the found logins are looked for again whenever the
// connected accounts change. Main thread only; the app owns it.
class UsageTabState : public QObject, public ProvidedSingleton<UsageTabState>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(UsageCardListModel *cards READ cards CONSTANT)
    Q_PROPERTY(UsageFoundListModel *found READ found CONSTANT)
    Q_PROPERTY(bool hasAccounts READ hasAccounts NOTIFY accountsChanged)
    Q_PROPERTY(int foundCount READ foundCount NOTIFY foundChanged)
    Q_PROPERTY(QString moreFoundText READ moreFoundText NOTIFY foundChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(QString connectTitle READ connectTitle NOTIFY connectTitleChanged)
    Q_PROPERTY(QString mostRoomText READ mostRoomText NOTIFY summaryChanged)
    Q_PROPERTY(QString updatedText READ updatedText NOTIFY summaryChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

public:
    static constexpr std::chrono::seconds tickInterval{30};

    using OpenURL = DesktopLinks::Opener;
    // What a card says when the browser did not open a link, above the link itself.
    static inline const QString signInLinkFailedText =
        QStringLiteral("Your browser didn't open. Sign in at this link:");
    static inline const QString installPageFailedText =
        QStringLiteral("Your browser didn't open. The setup page is at:");

    // A link whose opening failed, and the sentence the card shows above it.
    struct FailedLink {
        QString note;
        QUrl link;
    };

    // `clock` gives the wall-clock time the texts are worded for; `home` is the user's home folder.
    UsageTabState(UsageMonitor &monitor, Clock &clock, OpenURL openURL, QString home, QObject *parent = nullptr);
    ~UsageTabState() override;

    [[nodiscard]] UsageCardListModel *cards() const { return m_cards; }
    [[nodiscard]] UsageFoundListModel *found() const { return m_found; }
    [[nodiscard]] bool hasAccounts() const;
    [[nodiscard]] int foundCount() const { return int(m_found->accounts().size()); }
    [[nodiscard]] QString moreFoundText() const;
    [[nodiscard]] bool isConnecting() const { return m_isConnecting; }
    [[nodiscard]] QString connectTitle() const;
    [[nodiscard]] QString mostRoomText() const;
    [[nodiscard]] QString updatedText() const;
    [[nodiscard]] bool isActive() const { return m_active; }
    void setActive(bool active);

    [[nodiscard]] const UsageMonitor &monitor() const { return m_monitor; }
    [[nodiscard]] const QString &home() const { return m_home; }
    // The moment the texts were last worded for.
    [[nodiscard]] const QDateTime &now() const { return m_now; }

    // The connect view's button and the more-found row: connects every login found.
    Q_INVOKABLE void connectAll();
    // Forgets where the tools were found, then refreshes every account regardless of its schedule.
    Q_INVOKABLE void refresh();
    // The panel came up on this tab: the monitor decides whether its figures need refreshing.
    Q_INVOKABLE void panelOpened();
    Q_INVOKABLE void signIn(const QString &id);
    // Signs in at once, or returns true when the card must ask first (a default profile).
    Q_INVOKABLE bool signInAgain(const QString &id);
    Q_INVOKABLE void disconnect(const QString &id);
    Q_INVOKABLE void cancelSignIn(const QString &id);
    // Passes the code on, trimmed of spaces and line breaks; an empty code does nothing.
    Q_INVOKABLE void submitCode(const QString &id, const QString &code);
    // "Done" is enabled once the code holds more than spaces and tabs.
    [[nodiscard]] Q_INVOKABLE static bool canSubmitCode(const QString &code);
    // Opens the attempt's sign-in link again, or the link the tool printed.
    Q_INVOKABLE void openSignInLink(const QString &id);
    // Opens the tool's setup page; when the browser does not open it, the card says so
    // with the link, until the next try.
    Q_INVOKABLE void openInstallPage(const QString &id);
    // Puts the card's failed link on the clipboard.
    Q_INVOKABLE void copyFailedLink(const QString &id) const;
    // The card's link that did not open, if any: the sign-in link while its attempt waits,
    // else the setup page while the tool is missing.
    [[nodiscard]] std::optional<FailedLink> failedLink(const QString &id) const;

    [[nodiscard]] static QUrl installURL(UsageProvider provider);
    // What a card says of a tool that is not on this machine: "Claude Code isn't installed."
    [[nodiscard]] static QString toolMissingText(UsageProvider provider);

Q_SIGNALS:
    void accountsChanged();
    void foundChanged();
    void isConnectingChanged();
    void connectTitleChanged();
    void summaryChanged();
    void activeChanged();

private:
    void tick();
    void accountsDidChange();
    void discover();
    void setConnecting(bool connecting);
    static QCoro::Task<> runConnect(QPointer<UsageTabState> self, QPointer<UsageMonitor> monitor);
    static QCoro::Task<> runDiscovery(QPointer<UsageTabState> self, QPointer<UsageMonitor> monitor, qint64 generation);
    // Started by openInstallPage() only; runs until the URL handler exits.
    static QCoro::Task<> runOpenInstallPage(QPointer<UsageTabState> self, QString id, QCoro::Task<bool> opening);

    UsageMonitor &m_monitor;
    Clock &m_clock;
    OpenURL m_openURL;
    QString m_home;
    UsageCardListModel *m_cards;
    UsageFoundListModel *m_found;
    QDateTime m_now;
    bool m_active = false;
    bool m_isConnecting = false;
    QStringList m_accountIds;
    qint64 m_discoveryGeneration = 0;
    // The accounts whose setup page the browser did not open at the last try.
    QSet<QString> m_installPageFailed;
    std::unique_ptr<ClockTimer> m_ticker;
};
