/*
 * Presents the store's layout as list rows for QML. Each row keeps its last reported role values
 * in Row::values, so refreshRows can recompute them with valuesOf and emit dataChanged for only
 * the roles that differ. Layout signals from the store run syncRows, and per-switch signals run
 * refreshRows for that switch. syncRows removes surplus rows, then inserts or moves rows front to
 * back until they match wantedRows, then copies the enabled flags and refreshes every row.
 * Finally, emitAggregates reports count, tile count and membership changes against the values
 * taken before.
 */
#include "core/SwitchListModel.h"

#include "core/KeepAwakeDuration.h"
#include "core/SwitchStore.h"
#include "core/SwitchToggle.h"
#include "platform/Preferences.h"

#include <algorithm>

namespace {

// One map per duration with its stored value and title, in the order allCases gives. The same list
// goes into DurationsRole of every row whose switch has a duration setting.
QVariantList durationsForQml()
{
    QVariantList result;
    for (const KeepAwakeDuration duration : KeepAwakeDurations::allCases()) {
        result.append(QVariantMap{
            {QStringLiteral("rawValue"), KeepAwakeDurations::rawValue(duration)},
            {QStringLiteral("title"), KeepAwakeDurations::title(duration)},
        });
    }
    return result;
}

} // namespace

SwitchListModel::SwitchListModel(SwitchStore &store, Preferences &preferences, Scope scope, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_preferences(preferences)
    , m_scope(scope)
{
    // Rows are filled before any view can be attached, so no insert signals are needed here.
    m_rows = wantedRows();
    for (Row &row : m_rows)
        row.values = valuesOf(row);

    connect(&m_store, &SwitchStore::configsChanged, this, &SwitchListModel::syncRows);
    // A switch registered late, once a desktop service has answered.
    connect(&m_store, &SwitchStore::availableConfigsChanged, this, &SwitchListModel::syncRows);
    // Per-switch changes only recompute that switch's rows, while the two layout signals above
    // rebuild the row order.
    connect(&m_store, &SwitchStore::stateChanged, this, &SwitchListModel::refreshRows);
    connect(&m_store, &SwitchStore::subtitleChanged, this, &SwitchListModel::refreshRows);
    connect(&m_store, &SwitchStore::countingDownChanged, this, &SwitchListModel::refreshRows);
    // The highlight flag feeds HighlightedRole of every row, so a change to its key recomputes all
    // rows; other keys are ignored.
    connect(&m_preferences, &Preferences::valueChanged, this, [this](const QString &key) {
        if (key == highlightKey)
            refreshAll();
    });
}

QString SwitchListModel::placement(SwitchID id)
{
    return id == SwitchID::localhostTracker || id == SwitchID::deploys ? QStringLiteral("strip")
                                                                       : QStringLiteral("tile");
}

bool SwitchListModel::isOnboardingHighlight(SwitchID id)
{
    return id == SwitchID::keepAwake || id == SwitchID::mirror || id == SwitchID::pomodoro;
}

int SwitchListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SwitchListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // An unknown role gives an invalid QVariant rather than failing.
    return m_rows.at(index.row()).values.value(role);
}

QHash<int, QByteArray> SwitchListModel::roleNames() const
{
    return {
        {IdRole, "switchId"},
        {TitleRole, "title"},
        {SymbolRole, "symbol"},
        {KindRole, "kind"},
        {OnRole, "isOn"},
        {SubtitleRole, "subtitle"},
        {CountingDownRole, "isCountingDown"},
        {PlacementRole, "placement"},
        {HighlightedRole, "isHighlighted"},
        {EnabledRole, "isEnabled"},
        {DurationsRole, "durations"},
    };
}

int SwitchListModel::tileCount() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const Row &row) {
        // In the shown scope every row is enabled. In the available scope, hidden rows are not
        // counted, and strip switches never count in either scope.
        return row.isEnabled && placement(row.id) == QLatin1String("tile");
    }));
}

QList<SwitchListModel::Row> SwitchListModel::wantedRows() const
{
    QList<Row> rows;
    for (const SwitchConfig &config : m_store.configs()) {
        // Unregistered switches never become rows, which is why valuesOf uses the toggle it looks
        // up without a null check.
        if (!m_store.registered(config.id))
            continue;
        if (m_scope == Scope::shown && !config.isEnabled)
            continue;
        rows.append(Row{config.id, config.isEnabled, {}});
    }
    return rows;
}

QHash<int, QVariant> SwitchListModel::valuesOf(const Row &row) const
{
    SwitchToggle *toggle = m_store.registered(row.id);
    const auto state = m_store.states().find(row.id);
    // A switch without a known state shows as off.
    const bool isOn = state != m_store.states().end() && state->second;
    const bool isAction = toggle->kind() == SwitchKind::action;
    const bool takesDuration = toggle->durationSetting() != nullptr;

    // The line under the title: the switch's own subtitle; else, for a switch that takes a
    // duration, the open-ended one a tap chooses; else On or Off for a toggle, and no line
    // (empty) for an action.
    QString subtitle;
    if (const std::optional<QString> own = toggle->subtitle())
        subtitle = *own;
    else if (takesDuration)
        subtitle = KeepAwakeDurations::title(KeepAwakeDuration::indefinitely);
    else if (!isAction)
        subtitle = isOn ? QStringLiteral("On") : QStringLiteral("Off");

    // The highlight is true only for the three onboarding switches and only while the preference
    // holds true; counting down is reported only while the switch is on.
    return {
        {IdRole, SwitchIDs::rawValue(row.id)},
        {TitleRole, SwitchIDs::title(row.id)},
        {SymbolRole, SwitchIDs::systemImage(row.id)},
        {KindRole, isAction ? QStringLiteral("action") : QStringLiteral("toggle")},
        {OnRole, isOn},
        {SubtitleRole, subtitle},
        {CountingDownRole, isOn && toggle->isCountingDown()},
        {PlacementRole, placement(row.id)},
        {HighlightedRole, isOnboardingHighlight(row.id) && m_preferences.boolValue(highlightKey).value_or(false)},
        {EnabledRole, row.isEnabled},
        {DurationsRole, takesDuration ? durationsForQml() : QVariantList()},
    };
}

bool SwitchListModel::contains(SwitchID id) const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [id](const Row &row) { return row.id == id; });
}

QList<SwitchID> SwitchListModel::members() const
{
    QList<SwitchID> ids;
    for (const Row &row : m_rows)
        ids.append(row.id);
    return ids;
}

void SwitchListModel::syncRows()
{
    // Captured before any change, so emitAggregates can tell which aggregate signals to send.
    const int oldCount = count();
    const int oldTileCount = tileCount();
    const QList<SwitchID> oldMembers = members();
    const QList<Row> wanted = wantedRows();

    // Drop the entries the layout no longer has, the last ones of a repeated switch first.
    for (int index = int(m_rows.size()) - 1; index >= 0; --index) {
        const SwitchID id = m_rows.at(index).id;
        const auto sameId = [id](const Row &row) { return row.id == id; };
        const auto kept = std::count_if(wanted.cbegin(), wanted.cend(), sameId);
        const auto upToHere = std::count_if(m_rows.cbegin(), m_rows.cbegin() + index + 1, sameId);
        // Example: rows [A, B, A] against wanted [A]. The last A has two up to here against one
        // kept, so it goes; then B has none kept, so it goes too, leaving [A]. Walking backwards
        // keeps the indices still to visit valid after each removal.
        if (upToHere > kept) {
            beginRemoveRows({}, index, index);
            m_rows.removeAt(index);
            endRemoveRows();
        }
    }

    // Rows before `index` already match; the wanted one is later in the list or new.
    for (int index = 0; index < wanted.size(); ++index) {
        const SwitchID id = wanted.at(index).id;
        int found = -1;
        // The search starts at index, so a found row is never before its destination and each move
        // takes a row up.
        for (int later = index; later < m_rows.size(); ++later) {
            if (m_rows.at(later).id == id) {
                found = later;
                break;
            }
        }
        if (found < 0) {
            // Not present from here on, so this is a new row; its role values are computed before
            // it is announced.
            beginInsertRows({}, index, index);
            Row row = wanted.at(index);
            row.values = valuesOf(row);
            m_rows.insert(index, row);
            endInsertRows();
        } else if (found != index) {
            // When moving up, the destination is the target position itself. For example, rows [A,
            // C] against wanted [C, A] move row 1 to 0.
            beginMoveRows({}, found, found, {}, index);
            m_rows.move(found, index);
            endMoveRows();
        }
    }

    // After both passes the rows equal wanted entry for entry. Each id occurs no more often than
    // in wanted and the prefix matches, so the sizes agree and wanted.at(index) is in range.
    for (int index = 0; index < m_rows.size(); ++index)
        m_rows[index].isEnabled = wanted.at(index).isEnabled;
    // Refreshes every row, so the enabled flags just copied, and anything else that changed with
    // the layout, are reported as dataChanged.
    refreshAll();
    emitAggregates(oldCount, oldTileCount, oldMembers);
}

void SwitchListModel::refreshRows(SwitchID id)
{
    for (int index = 0; index < m_rows.size(); ++index) {
        Row &row = m_rows[index];
        // A switch repeated in the layout has several rows, and each one is refreshed.
        if (row.id != id)
            continue;
        const QHash<int, QVariant> values = valuesOf(row);
        QList<int> changed;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (row.values.value(it.key()) != it.value())
                changed.append(it.key());
        }
        if (changed.isEmpty())
            continue;
        // QHash iterates in no fixed order, so sorting gives dataChanged a stable role list.
        std::sort(changed.begin(), changed.end());
        row.values = values;
        const QModelIndex at = this->index(index);
        Q_EMIT dataChanged(at, at, changed);
    }
}

void SwitchListModel::refreshAll()
{
    // Each distinct switch once, since refreshRows already covers every row with that id.
    QList<SwitchID> seen;
    for (const Row &row : std::as_const(m_rows)) {
        if (!seen.contains(row.id))
            seen.append(row.id);
    }
    for (SwitchID id : seen)
        refreshRows(id);
}

void SwitchListModel::emitAggregates(int oldCount, int oldTileCount, const QList<SwitchID> &oldMembers)
{
    if (count() != oldCount)
        Q_EMIT countChanged();
    if (tileCount() != oldTileCount)
        Q_EMIT tileCountChanged();
    const QList<SwitchID> now = members();
    const auto has = [](const QList<SwitchID> &ids, SwitchID id) { return ids.contains(id); };
    // One membersChanged covers all three properties and is sent once, even if several memberships
    // changed.
    for (SwitchID id : {SwitchID::deploys, SwitchID::localhostTracker, SwitchID::mirror}) {
        if (has(now, id) != has(oldMembers, id)) {
            Q_EMIT membersChanged();
            return;
        }
    }
}
