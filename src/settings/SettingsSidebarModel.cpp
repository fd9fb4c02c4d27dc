/*
 * Builds the settings sidebar's rows from the tabs that have a page, fixed at construction, and
 * serves each row's stored value, title, symbol, color, badge text and dot through named roles.
 * Once services are set, their figure and badge-dot signals are relayed into a dataChanged over
 * every row, limited to the two badge roles, so the view refreshes badges without rebuilding rows.
 */
#include "settings/SettingsSidebarModel.h"

SettingsSidebarModel::SettingsSidebarModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_tabs(SettingsTabs::listed())
{}

void SettingsSidebarModel::setServices(SettingsServices *services)
{
    if (m_services == services)
        return;
    // Dropping every connection from the old services keeps its signals from refreshing rows after
    // it is replaced.
    if (m_services)
        disconnect(m_services, nullptr, this, nullptr);
    m_services = services;
    if (services) {
        connect(services, &SettingsServices::figuresChanged, this, &SettingsSidebarModel::badgesChanged);
        connect(services, &SettingsServices::badgeDotsChanged, this, &SettingsSidebarModel::badgesChanged);
    }
    Q_EMIT servicesChanged();
    // Called here as well because the new services, or none, may give different counts and dots.
    badgesChanged();
}

int SettingsSidebarModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tabs.size());
}

QString SettingsSidebarModel::badgeText(SettingsTab tab) const
{
    // Only the Switches row carries a count, and none without services; with 5 enabled of 12
    // available it reads "5 / 12".
    if (tab != SettingsTab::customize || !m_services)
        return {};
    return QString::number(m_services->enabledCount()) + QStringLiteral(" / ") +
           QString::number(m_services->availableCount());
}

QVariant SettingsSidebarModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SettingsTab tab = m_tabs.at(index.row());
    switch (role) {
    case TabRole:
        return SettingsTabs::rawValue(tab);
    case TitleRole:
        return SettingsTabs::title(tab);
    case SymbolRole:
        return SettingsTabs::systemImage(tab);
    case BadgeColorRole:
        return SettingsTabs::badgeColor(tab);
    case BadgeTextRole:
        return badgeText(tab);
    case ShowsDotRole:
        // Without services no row shows a dot.
        return m_services && m_services->showsBadgeDot(tab);
    default:
        return {};
    }
}

QHash<int, QByteArray> SettingsSidebarModel::roleNames() const
{
    return {{TabRole, "tab"},
            {TitleRole, "title"},
            {SymbolRole, "symbol"},
            {BadgeColorRole, "badgeColor"},
            {BadgeTextRole, "badgeText"},
            {ShowsDotRole, "showsDot"}};
}

void SettingsSidebarModel::badgesChanged()
{
    // The guard keeps the last index, size minus one, from going negative on an empty list.
    if (m_tabs.isEmpty())
        return;
    Q_EMIT dataChanged(index(0), index(int(m_tabs.size()) - 1), {BadgeTextRole, ShowsDotRole});
}
