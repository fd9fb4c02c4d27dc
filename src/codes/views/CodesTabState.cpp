#include "codes/views/CodesTabState.h"

#include "codes/views/DeleteConfirmation.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

CodesTabState::CodesTabState(QObject *parent)
    : QObject(parent)
{
    connect(this, &CodesTabState::draftChanged, this, &CodesTabState::deleteTitleChanged);
    connect(this, &CodesTabState::draftChanged, this, &CodesTabState::isDeletingDraftChanged);
}

bool CodesTabState::isDeletingDraft() const
{
    return m_draft && store() && store()->isRemoving(m_draft->stored().id);
}

CodesTabState::~CodesTabState() = default;

QString CodesTabState::deleteTitle() const
{
    if (!m_draft)
        return QString();
    return DeleteConfirmation::title(m_draft->storedDisplayName(), store() && store()->isSyncing());
}

void CodesTabState::setContext(CodesViewContext *context)
{
    if (m_context == context)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_noticeTimer.reset();
    m_context = context;
    if (CodesStore *codes = store()) {
        m_connections.append(connect(codes, &CodesStore::loadStateChanged, this, &CodesTabState::onLoadStateChanged));
        m_connections.append(connect(codes, &CodesStore::accountsChanged, this, &CodesTabState::update));
        m_connections.append(connect(codes, &CodesStore::isSyncingChanged, this, &CodesTabState::deleteTitleChanged));
        m_connections.append(
            connect(codes, &CodesStore::removingChanged, this, &CodesTabState::isDeletingDraftChanged));
        m_connections.append(
            connect(&m_context->preferences(), &Preferences::valueChanged, this, [this](const QString &key) {
                if (key == firstRunSeenKey)
                    readFirstRunSeen();
            }));
        m_noticeTimer = m_context->clock().makeOneShot();
        connect(m_noticeTimer.get(), &OneShotTimer::fired, this, [this] {
            setNotice(QString());
            Q_EMIT noticeExpired();
        });
    }
    readFirstRunSeen();
    update();
    Q_EMIT contextChanged();
}

QString CodesTabState::loadStateName() const
{
    const CodesStore *codes = store();
    return CodesViewContext::nameOf(codes ? codes->loadState() : CodesStore::LoadState::locked);
}

void CodesTabState::onLoadStateChanged()
{
    // Leaving the loaded state ends editing and closes the add flow, so an unlock always
    // comes back to the list or the empty screen.
    if (store() && store()->loadState() != CodesStore::LoadState::loaded) {
        m_editingID = QUuid();
        Q_EMIT addFlowCloseRequested();
    }
    update();
    if (store() && store()->loadState() == CodesStore::LoadState::locked)
        collectGarbageOfViews();
}

void CodesTabState::collectGarbageOfViews()
{
    // A lock throws away the list with every row of it, and each unlock builds them anew.
    // What the script engine kept of the old ones goes only when it collects its garbage,
    // which it does by the size of its own heap: in the panel's engine, only after many
    // locks, so each lock and unlock would seem to keep some memory. Collected once the
    // rows are gone (they are deleted on the next turn of the event loop), it never builds up.
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return;
    QTimer::singleShot(0, engine, [engine = QPointer<QQmlEngine>(engine)] {
        if (engine)
            engine->collectGarbage();
    });
}

void CodesTabState::readFirstRunSeen()
{
    const bool seen = m_context && m_context->preferences().boolValue(firstRunSeenKey).value_or(false);
    if (seen == m_firstRunSeen)
        return;
    m_firstRunSeen = seen;
    Q_EMIT firstRunSeenChanged();
    update();
}

void CodesTabState::setAddScreen(const QString &screen)
{
    if (m_addScreen == screen)
        return;
    m_addScreen = screen;
    // Opening any add-account screen ends editing.
    if (!screen.isEmpty())
        m_editingID = QUuid();
    Q_EMIT addScreenChanged();
    update();
}

void CodesTabState::setHasImportModel(bool has)
{
    if (m_hasImportModel == has)
        return;
    m_hasImportModel = has;
    Q_EMIT hasImportModelChanged();
}

void CodesTabState::setNotice(const QString &notice)
{
    if (m_notice == notice)
        return;
    const bool wasShown = showsNotice();
    const QString shownText = m_notice;
    m_notice = notice;
    Q_EMIT noticeChanged();
    if (showsNotice() != wasShown)
        Q_EMIT showsNoticeChanged();
    updateNoticeTimer(wasShown, shownText);
}

void CodesTabState::updateNoticeTimer(bool wasShown, const QString &shownText)
{
    if (!m_noticeTimer)
        return;
    if (!showsNotice()) {
        // Taken off screen before its time: it never expires.
        m_noticeTimer->stop();
        return;
    }
    // A notice that starts showing, or whose text changes, gets its full 4 s.
    if (!wasShown || shownText != m_notice)
        m_noticeTimer->start(m_context->clock().now().addMSecs(noticeMilliseconds));
}

std::optional<OTPAccount> CodesTabState::account(const QUuid &id) const
{
    if (const CodesStore *codes = store(); codes && !id.isNull()) {
        for (const OTPAccount &account : codes->accounts()) {
            if (account.id == id)
                return account;
        }
    }
    return std::nullopt;
}

void CodesTabState::update()
{
    const CodesStore *codes = store();
    const bool wasShown = showsNotice();
    QString screen;
    std::optional<OTPAccount> edited;
    switch (codes ? codes->loadState() : CodesStore::LoadState::locked) {
    case CodesStore::LoadState::locked:
        screen = m_firstRunSeen ? QStringLiteral("locked") : QStringLiteral("firstRun");
        break;
    case CodesStore::LoadState::loading:
        screen = QStringLiteral("loading");
        break;
    case CodesStore::LoadState::failed:
        screen = QStringLiteral("failed");
        break;
    case CodesStore::LoadState::loaded:
        if (!m_addScreen.isEmpty()) {
            screen = QStringLiteral("add");
        } else if (edited = account(m_editingID); edited) {
            screen = QStringLiteral("edit");
        } else if (codes->accounts().isEmpty()) {
            screen = QStringLiteral("empty");
        } else {
            screen = QStringLiteral("list");
        }
        break;
    }

    // A draft lives while its account is on the edit screen; another account starts afresh.
    // Leaving the screen lets the draft go on a later turn, once the screen built on it is
    // gone, so that screen never sees it vanish.
    if (!edited) {
        if (m_draft) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_screen != QLatin1String("edit") && m_draft) {
                        std::unique_ptr<AccountDraft> gone = std::move(m_draft);
                        Q_EMIT draftChanged();
                        gone.release()->deleteLater();
                    }
                },
                Qt::QueuedConnection);
        }
    } else if (!m_draft || m_draft->stored().id != edited->id) {
        std::unique_ptr<AccountDraft> gone = std::move(m_draft);
        m_draft = std::make_unique<AccountDraft>(*edited);
        Q_EMIT draftChanged();
        if (gone)
            gone.release()->deleteLater();
    }

    const QString stateName = loadStateName();
    if (stateName != m_loadStateName) {
        m_loadStateName = stateName;
        Q_EMIT loadStateNameChanged();
    }
    if (screen != m_screen) {
        m_screen = screen;
        Q_EMIT screenChanged();
    }
    if (showsNotice() != wasShown)
        Q_EMIT showsNoticeChanged();
    updateNoticeTimer(wasShown, m_notice);
}

void CodesTabState::finishFirstRun()
{
    if (m_context)
        m_context->preferences().setBool(firstRunSeenKey, true);
}

void CodesTabState::unlock()
{
    // The store ignores a second unlock while one runs.
    if (CodesStore *codes = store())
        codes->unlock();
}

void CodesTabState::retry()
{
    CodesStore *codes = store();
    if (!codes || codes->loadState() == CodesStore::LoadState::locked ||
        codes->loadState() == CodesStore::LoadState::loading)
        return;
    codes->reload();
}

void CodesTabState::setEditing(const QUuid &id)
{
    if (m_editingID == id)
        return;
    m_editingID = id;
    update();
}

void CodesTabState::beginEditing(const QString &accountId)
{
    setEditing(QUuid::fromString(accountId));
}

void CodesTabState::endEditing()
{
    setEditing(QUuid());
}

void CodesTabState::save()
{
    CodesStore *codes = store();
    if (!codes || !m_draft)
        return;
    if (const std::optional<QString> refusal = m_draft->draft().tooLongLabel()) {
        setActionError(*refusal);
        return;
    }
    try {
        codes->update(m_draft->draft());
    } catch (...) {
        setActionError(saveFailedText);
        return;
    }
    endEditing();
}

void CodesTabState::deleteAccount(const QString &accountId, const QString &shownName)
{
    CodesStore *codes = store();
    const QUuid id = QUuid::fromString(accountId);
    const std::optional<OTPAccount> found = account(id);
    // An account gone before the confirmation was answered (the codes locked meanwhile)
    // was not deleted by this request either: that is said, naming it as it was shown.
    const QString name = found ? found->displayName() : shownName;
    if (!codes || !found) {
        setActionError(deleteFailedText(name));
        return;
    }
    deleteInBackground(codes, id, name);
}

QCoro::Task<> CodesTabState::deleteInBackground(CodesStore *codes, QUuid id, QString name)
{
    QPointer<CodesTabState> self(this);
    bool deleted = false;
    try {
        auto deleting = codes->removeInBackground(id);
        co_await deleting;
        deleted = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!deleted) {
        setActionError(deleteFailedText(name));
        co_return;
    }
    // The edit screen of another account, opened meanwhile, stays.
    if (m_editingID == id)
        endEditing();
}

void CodesTabState::togglePin(const QString &accountId)
{
    CodesStore *codes = store();
    std::optional<OTPAccount> found = account(QUuid::fromString(accountId));
    // Without the stored account there is nothing to flip; saving the shown copy would
    // bring a removed account back.
    if (!codes || !found) {
        setActionError(saveFailedText);
        return;
    }
    found->isPinned = !found->isPinned;
    try {
        codes->update(*found);
    } catch (...) {
        setActionError(saveFailedText);
    }
}

void CodesTabState::dismissError()
{
    setActionError(QString());
}

void CodesTabState::setActionError(const QString &text)
{
    if (m_actionError == text)
        return;
    m_actionError = text;
    Q_EMIT actionErrorChanged();
}
