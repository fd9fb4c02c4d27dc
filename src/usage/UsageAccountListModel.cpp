/*
 * Exposes the monitor's accounts as a Qt list model that keeps no copy of its own: each call reads
 * the account list and the account's state from the UsageMonitor at that moment. Row order and
 * count follow monitor.accounts(). The model does not watch the monitor; its owner calls reset
 * when the account list changes and stateChanged when one account's state does, so views refresh.
 */
#include "usage/UsageAccountListModel.h"

#include "usage/UsageMonitor.h"

UsageAccountListModel::UsageAccountListModel(const UsageMonitor &monitor, QObject *parent)
    : QAbstractListModel(parent)
    , m_monitor(monitor)
{}

int UsageAccountListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows exist only under the invalid root index.
    return parent.isValid() ? 0 : int(m_monitor.accounts().size());
}

QVariant UsageAccountListModel::data(const QModelIndex &index, int role) const
{
    // Guards against a view asking for a row after the list shrank but before reset was called.
    if (!index.isValid() || index.row() >= m_monitor.accounts().size())
        return {};
    const UsageAccount &account = m_monitor.accounts().at(index.row());
    // The state is looked up by id on every call, whichever role is asked for.
    const UsageAccountState state = m_monitor.state(account.id());
    switch (role) {
    case AccountIdRole:
        return account.id();
    case ProviderRole:
        return account.providerName();
    case LabelRole:
        return account.label;
    case EmailRole:
        return account.emailText();
    case HomePathRole:
        return account.homePathText();
    case StatusRole:
        return UsageAccountState::statusName(state.status);
    case MessageRole:
        return state.message;
    case IsLoadingRole:
        return state.isLoading;
    case PlanRole:
        // An account with no snapshot or identity yields an empty value, which QML sees as empty.
        return state.snapshot ? state.snapshot->planText() : QString();
    case IdentityRole:
        return state.identity ? QVariant::fromValue(*state.identity) : QVariant();
    case WindowsRole: {
        // Each window becomes its own QVariant; the list is empty without a snapshot.
        QVariantList windows;
        if (state.snapshot) {
            for (const UsageWindow &window : state.snapshot->windows)
                windows.append(QVariant::fromValue(window));
        }
        return windows;
    }
    case FetchedAtRole:
        return state.snapshot ? state.snapshot->fetchedAt : QDateTime();
    case LastAttemptRole:
        return state.lastAttempt.value_or(QDateTime());
    case RetryAfterRole:
        return state.retryAfter.value_or(QDateTime());
    case FailuresRole:
        return state.failures;
    default:
        return {};
    }
}

QHash<int, QByteArray> UsageAccountListModel::roleNames() const
{
    return {{AccountIdRole, "accountId"},
            {ProviderRole, "provider"},
            {LabelRole, "label"},
            {EmailRole, "email"},
            {HomePathRole, "homePath"},
            {StatusRole, "status"},
            {MessageRole, "message"},
            {IsLoadingRole, "isLoading"},
            {PlanRole, "plan"},
            {IdentityRole, "identity"},
            {WindowsRole, "windows"},
            {FetchedAtRole, "fetchedAt"},
            {LastAttemptRole, "lastAttempt"},
            {RetryAfterRole, "retryAfter"},
            {FailuresRole, "failures"}};
}

void UsageAccountListModel::reset()
{
    // Nothing is stored here, so an empty reset only makes views re-read the count and data from
    // the monitor.
    beginResetModel();
    endResetModel();
}

void UsageAccountListModel::stateChanged(const QString &id)
{
    const QList<UsageAccount> &accounts = m_monitor.accounts();
    // An id not in the list emits nothing.
    for (int row = 0; row < accounts.size(); ++row) {
        if (accounts.at(row).id() == id)
            Q_EMIT dataChanged(index(row), index(row));
    }
}
