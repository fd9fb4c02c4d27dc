#pragma once

#include "codes/views/AccountDraft.h"
#include "codes/views/CodesViewContext.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

class OneShotTimer;

// What the Codes tab shows and what its screens do to the store. The screen follows the
// store's load state: the first-run explainer or the locked screen while locked, a
// progress line while loading, the failure screen; once loaded, the add-account flow's
// screen when it has one, else the account being edited, else the empty screen, else
// the list. Save, delete and pin failures become the alert's text; the store's own
// error text is never shown.
//
// The add-account flow reaches the tab through three properties its owner binds
// (addScreen, hasImportModel, notice) and one request (addFlowCloseRequested), so the
// tab needs nothing else of it.
class CodesTabState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CodesViewContext *context READ context WRITE setContext NOTIFY contextChanged)
    // "firstRun", "locked", "loading", "failed", "add", "edit", "empty" or "list".
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
    // The store's load state by name: "locked", "loading", "loaded" or "failed".
    Q_PROPERTY(QString loadStateName READ loadStateName NOTIFY loadStateNameChanged)
    Q_PROPERTY(bool firstRunSeen READ firstRunSeen NOTIFY firstRunSeenChanged)
    // The flow's screen: "", "confirm", "sources", "manualEntry" or "importReview".
    Q_PROPERTY(QString addScreen READ addScreen WRITE setAddScreen NOTIFY addScreenChanged)
    Q_PROPERTY(bool hasImportModel READ hasImportModel WRITE setHasImportModel NOTIFY hasImportModelChanged)
    // The flow's notice ("Imported 3"); "" for none. It shows above the list and is
    // cleared 4 s after it first showed with that text.
    Q_PROPERTY(QString notice READ notice WRITE setNotice NOTIFY noticeChanged)
    Q_PROPERTY(bool showsNotice READ showsNotice NOTIFY showsNoticeChanged)
    // The account on the edit screen; null while none is edited.
    Q_PROPERTY(AccountDraft *draft READ draft NOTIFY draftChanged)
    // The delete confirmation of the account being edited, naming it as stored.
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY deleteTitleChanged)
    // A delete of the account on the edit screen runs: the screen keeps it, but neither
    // saves nor deletes it again.
    Q_PROPERTY(bool isDeletingDraft READ isDeletingDraft NOTIFY isDeletingDraftChanged)
    // The failure alert's title; "" while no alert shows.
    Q_PROPERTY(QString actionError READ actionError NOTIFY actionErrorChanged)

public:
    static inline const QString firstRunSeenKey = QStringLiteral("codes.firstRunSeen");
    static inline const QString saveFailedText = QStringLiteral("Couldn't save your changes to the login keyring.");
    static QString deleteFailedText(const QString &name)
    {
        return QStringLiteral("Couldn't delete ") + name + QStringLiteral(" from the login keyring.");
    }
    static constexpr int noticeMilliseconds = 4000;

    explicit CodesTabState(QObject *parent = nullptr);
    ~CodesTabState() override;

    [[nodiscard]] CodesViewContext *context() const { return m_context; }
    void setContext(CodesViewContext *context);
    [[nodiscard]] QString screen() const { return m_screen; }
    [[nodiscard]] QString loadStateName() const;
    [[nodiscard]] bool firstRunSeen() const { return m_firstRunSeen; }
    [[nodiscard]] QString addScreen() const { return m_addScreen; }
    void setAddScreen(const QString &screen);
    [[nodiscard]] bool hasImportModel() const { return m_hasImportModel; }
    void setHasImportModel(bool has);
    [[nodiscard]] QString notice() const { return m_notice; }
    void setNotice(const QString &notice);
    [[nodiscard]] bool showsNotice() const { return m_screen == QLatin1String("list") && !m_notice.isEmpty(); }
    [[nodiscard]] AccountDraft *draft() const { return m_draft.get(); }
    [[nodiscard]] QString deleteTitle() const;
    [[nodiscard]] QString actionError() const { return m_actionError; }
    [[nodiscard]] bool isDeletingDraft() const;

    // The first-run explainer's "Got it": it never shows again. Starts no unlock.
    Q_INVOKABLE void finishFirstRun();
    Q_INVOKABLE void unlock();
    // Loads again, unless the store is locked or already loading.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void beginEditing(const QString &accountId);
    Q_INVOKABLE void endEditing();
    // Stores the draft; the edit screen closes only when that worked.
    Q_INVOKABLE void save();
    // Deletes the account off the main thread. Its row stays until the keyring has
    // deleted it; then it goes, and editing it ends. A failure shows the alert instead.
    // `shownName` names the account in the alert when it is no longer stored.
    Q_INVOKABLE void deleteAccount(const QString &accountId, const QString &shownName = {});
    Q_INVOKABLE void togglePin(const QString &accountId);
    Q_INVOKABLE void dismissError();

Q_SIGNALS:
    void contextChanged();
    void screenChanged();
    void loadStateNameChanged();
    void firstRunSeenChanged();
    void addScreenChanged();
    void hasImportModelChanged();
    void noticeChanged();
    void showsNoticeChanged();
    void draftChanged();
    void actionErrorChanged();
    void deleteTitleChanged();
    void isDeletingDraftChanged();
    // The store left the loaded state: the add-account flow closes.
    void addFlowCloseRequested();
    // The notice was shown for its 4 s; the flow forgets it.
    void noticeExpired();

private:
    [[nodiscard]] CodesStore *store() const { return m_context ? m_context->store() : nullptr; }
    [[nodiscard]] std::optional<OTPAccount> account(const QUuid &id) const;
    void onLoadStateChanged();
    void collectGarbageOfViews();
    void readFirstRunSeen();
    void setEditing(const QUuid &id);
    void setActionError(const QString &text);
    QCoro::Task<> deleteInBackground(CodesStore *codes, QUuid id, QString name);
    void update();
    void updateNoticeTimer(bool wasShown, const QString &shownText);

    QPointer<CodesViewContext> m_context;
    QList<QMetaObject::Connection> m_connections;
    QString m_screen;
    QString m_loadStateName;
    bool m_firstRunSeen = false;
    QString m_addScreen;
    bool m_hasImportModel = false;
    QString m_notice;
    QUuid m_editingID;
    std::unique_ptr<AccountDraft> m_draft;
    QString m_actionError;
    std::unique_ptr<OneShotTimer> m_noticeTimer;
};
