/*
 * Keeps the list's rows in step with the context's store. Store signals call rebuild(), which
 * diffs the rows against the filtered accounts by id. Other store signals refresh single roles.
 * data() makes a row's tick lazily through tickAt() at m_instant. tick(), driven by the clock's
 * repeating timer while ticking, advances only rows that already have a tick. Rows and ticks are
 * parallel lists that every change keeps at the same length and order.
 */
#include "codes/views/CodeList.h"

#include "codes/views/CodeFormat.h"
#include "codes/views/DeleteConfirmation.h"
#include "codes/views/ServicePalette.h"
#include "platform/Clock.h"

#include <QSet>

using namespace std::chrono_literals;

CodeList::CodeList(QObject *parent)
    : QAbstractListModel(parent)
{}

CodeList::~CodeList() = default;

void CodeList::setContext(CodesViewContext *context)
{
    if (m_context == context)
        return;
    // Connections to the previous store are dropped and the old timer destroyed before anything is
    // wired to the new context.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_timer.reset();
    m_context = context;
    if (CodesStore *codes = store()) {
        m_connections.append(connect(codes, &CodesStore::filteredAccountsChanged, this, &CodeList::rebuild));
        m_connections.append(connect(codes, &CodesStore::accountsChanged, this, &CodeList::updateShowsSearch));
        m_connections.append(connect(codes, &CodesStore::searchTextChanged, this, &CodeList::updateShowsSearch));
        // Only the copied flag changes, so every row is refreshed for that one role rather than
        // reset.
        m_connections.append(connect(codes, &CodesStore::lastCopiedIDChanged, this, [this] {
            if (!m_accounts.isEmpty())
                Q_EMIT dataChanged(index(0), index(int(m_accounts.size()) - 1), {isCopiedRole});
        }));
        m_connections.append(connect(codes, &CodesStore::isSyncingChanged, this, [this] {
            if (!m_accounts.isEmpty())
                Q_EMIT dataChanged(index(0), index(int(m_accounts.size()) - 1), {deleteTitleRole});
        }));
        // Codes made while unlocked are not kept past a lock.
        m_connections.append(connect(codes, &CodesStore::loadStateChanged, this, [this] {
            // Dropping the ticker's state here is what the header's promise that codes are
            // forgotten on lock rests on.
            if (store() && store()->loadState() != CodesStore::LoadState::loaded)
                m_ticker.clear();
        }));
    }
    // The rows are rebuilt from the new store, or emptied when there is none.
    rebuild();
    updateShowsSearch();
    updateTicker();
    Q_EMIT contextChanged();
}

void CodeList::setTicking(bool ticking)
{
    if (m_ticking == ticking)
        return;
    m_ticking = ticking;
    updateTicker();
    Q_EMIT tickingChanged();
}

void CodeList::updateTicker()
{
    // Without a context there is no clock to schedule on, so no timer exists.
    if (!m_ticking || !m_context) {
        m_timer.reset();
        return;
    }
    // A new schedule starts now, from the true time.
    tick();
    // Assigning the new timer destroys any earlier one, so there is never more than one schedule.
    m_timer = m_context->clock().startRepeating(1s, [this] { tick(); });
}

void CodeList::rebuild()
{
    // Kept to emit countChanged only when the row count really differs at the end.
    const int before = count();
    const QList<OTPAccount> wanted = store() ? store()->filteredAccounts() : QList<OTPAccount>();
    // Ticks made lazily after this change stand for this moment, not for the last tick.
    m_instant = m_context ? m_context->clock().now() : QDateTime();

    // Rows are removed, moved and inserted, never reset, so the view keeps the rows that
    // stay (a keystroke in the search drops or brings back a few) and makes only the new.
    QSet<QUuid> wantedIds;
    wantedIds.reserve(wanted.size());
    for (const OTPAccount &account : wanted)
        wantedIds.insert(account.id);
    // Rows no longer wanted go in runs, from the bottom up.
    for (int last = count() - 1; last >= 0; --last) {
        if (wantedIds.contains(m_accounts.at(last).id))
            continue;
        // A run of unwanted rows is widened upward: rows A B C D with only A and D wanted give
        // last = 2, first = 1, one removal of B and C.
        int first = last;
        while (first > 0 && !wantedIds.contains(m_accounts.at(first - 1).id))
            --first;
        beginRemoveRows({}, first, last);
        m_accounts.remove(first, last - first + 1);
        m_ticks.remove(first, last - first + 1);
        endRemoveRows();
        // The loop's decrement then resumes just above the removed run.
        last = first;
    }

    // Then row by row in the wanted order: a row already here is moved up to its place
    // (after a pin or a reorder), and runs of new rows are inserted.
    QSet<QUuid> presentIds;
    presentIds.reserve(m_accounts.size());
    for (const OTPAccount &account : std::as_const(m_accounts))
        presentIds.insert(account.id);
    for (int row = 0; row < wanted.size(); ++row) {
        const OTPAccount &account = wanted.at(row);
        int from = -1;
        if (presentIds.contains(account.id)) {
            // Rows above `row` are already settled, so the search starts at `row`; a found row
            // therefore always lies at or below it.
            for (int at = row; at < count() && from < 0; ++at) {
                if (m_accounts.at(at).id == account.id)
                    from = at;
            }
        }
        if (from < 0) {
            // Consecutive new accounts are inserted together: wanted A X Y B with A and B present
            // inserts X and Y as rows 1 to 2 in one step.
            int end = row + 1;
            while (end < wanted.size() && !presentIds.contains(wanted.at(end).id))
                ++end;
            beginInsertRows({}, row, end - 1);
            // One shift of the rows below for the whole run.
            m_accounts.insert(row, end - row, OTPAccount());
            m_ticks.insert(row, end - row, std::nullopt);
            for (int at = row; at < end; ++at)
                m_accounts[at] = wanted.at(at);
            endInsertRows();
            // The loop's increment moves on to the first row after the inserted run.
            row = end - 1;
            continue;
        }
        if (from != row) {
            // Moves are only upward (from > row), so `row` is a valid destination for a single-row
            // move.
            beginMoveRows({}, from, from, {}, row);
            m_accounts.move(from, row);
            m_ticks.move(from, row);
            endMoveRows();
        }
        // A changed account, such as a renamed or edited secret, drops its tick so its code is
        // made afresh on the next request.
        if (!(m_accounts.at(row) == account)) {
            m_accounts[row] = account;
            m_ticks[row].reset();
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
    // Left over only when an id came twice.
    if (count() > wanted.size()) {
        // Wanted ids repeated leave extra rows at the bottom that the loop never reached.
        beginRemoveRows({}, int(wanted.size()), count() - 1);
        m_accounts.resize(wanted.size());
        m_ticks.resize(wanted.size());
        endRemoveRows();
    }
    if (count() != before)
        Q_EMIT countChanged();
}

void CodeList::tick()
{
    if (!m_context || m_accounts.isEmpty())
        return;
    m_instant = m_context->clock().now();
    // Rows never asked for make their codes when they are.
    for (int row = 0; row < count(); ++row) {
        std::optional<CodeTick> &shown = m_ticks[row];
        // Rows the view never asked for stay without a tick and cost nothing here.
        if (!shown)
            continue;
        CodeTick next = m_ticker.tick(m_accounts.at(row), m_instant);
        // Unchanged ticks emit nothing, so an idle second refreshes no delegates.
        if (next == *shown)
            continue;
        shown = std::move(next);
        Q_EMIT dataChanged(index(row), index(row), {codeRole, groupedCodeRole, secondsRemainingRole, isExpiringRole});
    }
}

void CodeList::updateShowsSearch()
{
    const CodesStore *codes = store();
    // Search stays visible while text is typed even when few accounts remain, so the field can be
    // cleared.
    const bool shows = codes && (codes->accounts().size() > 4 || !codes->searchText().isEmpty());
    if (shows == m_showsSearch)
        return;
    m_showsSearch = shows;
    Q_EMIT showsSearchChanged();
}

void CodeList::copy(const QString &accountId)
{
    // A store exists only through a context, so the context's clock is there too.
    if (CodesStore *codes = store())
        codes->copyCode(QUuid::fromString(accountId), m_context->clock().now());
}

int CodeList::indexOf(const QString &accountId) const
{
    const QUuid id = QUuid::fromString(accountId);
    // An unparsable id becomes the null uuid and matches no row.
    if (id.isNull())
        return -1;
    for (int row = 0; row < count(); ++row) {
        if (m_accounts.at(row).id == id)
            return row;
    }
    return -1;
}

const CodeTick &CodeList::tickAt(int row) const
{
    // The cache is filled in place, which is why it and the ticker are mutable.
    std::optional<CodeTick> &tick = m_ticks[row];
    if (!tick) {
        // Without a context there is no ticker input worth using, so a shared default tick is
        // returned and nothing is cached.
        if (!m_context) {
            static const CodeTick none;
            return none;
        }
        // Made at m_instant rather than now, so a row made late agrees with rows made at the last
        // tick.
        tick = m_ticker.tick(m_accounts.at(row), m_instant);
    }
    return *tick;
}

int CodeList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant CodeList::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and any child index, since the list is flat.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OTPAccount &account = m_accounts.at(index.row());
    switch (role) {
    case accountIdRole:
        return account.id.toString(QUuid::WithoutBraces);
    case displayNameRole:
        return account.displayName();
    case detailRole:
        return account.detail();
    case issuerRole:
        return account.issuer;
    case letterRole:
        return ServicePalette::letter(account);
    case colorHexRole:
        return account.colorHex.value_or(QString());
    case isPinnedRole:
        return account.isPinned;
    case periodRole:
        return account.period;
    case codeRole:
        return tickAt(index.row()).code;
    case groupedCodeRole:
        return CodeFormat::grouped(tickAt(index.row()).code);
    case secondsRemainingRole:
        return tickAt(index.row()).secondsRemaining;
    case isExpiringRole:
        return tickAt(index.row()).isExpiring;
    case isCopiedRole:
        // A null last-copied id means nothing is copied; it must not match any account.
        return store() && !store()->lastCopiedID().isNull() && store()->lastCopiedID() == account.id;
    case deleteTitleRole:
        return DeleteConfirmation::title(account.displayName(), store() && store()->isSyncing());
    default:
        return {};
    }
}

QHash<int, QByteArray> CodeList::roleNames() const
{
    // These are the property names the QML delegates read for each role.
    return {
        {accountIdRole, "accountId"},
        {displayNameRole, "displayName"},
        {detailRole, "detail"},
        {issuerRole, "issuer"},
        {letterRole, "letter"},
        {colorHexRole, "colorHex"},
        {isPinnedRole, "isPinned"},
        {periodRole, "period"},
        {codeRole, "code"},
        {groupedCodeRole, "groupedCode"},
        {secondsRemainingRole, "secondsRemaining"},
        {isExpiringRole, "isExpiring"},
        {isCopiedRole, "isCopied"},
        {deleteTitleRole, "deleteTitle"},
    };
}
