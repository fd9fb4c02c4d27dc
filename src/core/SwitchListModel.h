#pragma once

#include "core/SwitchID.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class Preferences;
class SwitchStore;

// The store's switches as a list for the views, in the store's order, one row per entry.
// It follows the store's per-switch signals and reports each change as narrowly as it
// can: a state flip or a subtitle tick is a dataChanged of the roles that read
// differently, a reorder is a move, and an entry that joins or leaves the scope (a switch
// shown or hidden, for the panel's list) is an insert or a removal. Never a reset.
// Per-switch decisions (where a switch is shown, whether its tile is highlighted, which
// durations it takes) are made here, so views never compare switch ids.
class SwitchListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The switch store hands out its list")
    // Rows placed as tiles.
    Q_PROPERTY(int tileCount READ tileCount NOTIFY tileCountChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Whether the list holds the Deploys, the Localhost Tracker or the Mirror switch: the
    // first two feed the status strip's Development card, the last its camera card.
    Q_PROPERTY(bool hasDeploys READ hasDeploys NOTIFY membersChanged)
    Q_PROPERTY(bool hasLocalhost READ hasLocalhost NOTIFY membersChanged)
    Q_PROPERTY(bool hasMirror READ hasMirror NOTIFY membersChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        SymbolRole,
        KindRole,
        OnRole,
        SubtitleRole,
        CountingDownRole,
        PlacementRole,
        HighlightedRole,
        EnabledRole,
        DurationsRole,
    };
    Q_ENUM(Role)

    // Which entries of the layout are rows.
    enum class Scope {
        // Enabled and registered: what the panel shows.
        shown,
        // Registered, enabled or not: what the settings list shows and reorders.
        available,
    };

    // While true, the onboarding's starter switches are highlighted.
    static inline const QString highlightKey = QStringLiteral("onboarding.highlightRows.v1");

    SwitchListModel(SwitchStore &store, Preferences &preferences, Scope scope = Scope::shown,
                    QObject *parent = nullptr);

    // Where a switch is shown: the Localhost Tracker and Deploys switches are summed up on
    // the status strip's Development card instead of having a tile.
    [[nodiscard]] static QString placement(SwitchID id);
    // The switches the onboarding points at.
    [[nodiscard]] static bool isOnboardingHighlight(SwitchID id);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_rows.size()); }
    [[nodiscard]] int tileCount() const;
    [[nodiscard]] bool hasDeploys() const { return contains(SwitchID::deploys); }
    [[nodiscard]] bool hasLocalhost() const { return contains(SwitchID::localhostTracker); }
    [[nodiscard]] bool hasMirror() const { return contains(SwitchID::mirror); }
    // The switch of a row.
    [[nodiscard]] SwitchID idAt(int row) const { return m_rows.at(row).id; }

Q_SIGNALS:
    void countChanged();
    void tileCountChanged();
    void membersChanged();

private:
    struct Row {
        SwitchID id;
        bool isEnabled = true;
        // The role values last reported, to tell which roles a change touched.
        QHash<int, QVariant> values;
    };

    [[nodiscard]] QList<Row> wantedRows() const;
    [[nodiscard]] QHash<int, QVariant> valuesOf(const Row &row) const;
    [[nodiscard]] bool contains(SwitchID id) const;
    // Brings the rows to the store's layout with the fewest removals, moves and insertions.
    void syncRows();
    void refreshRows(SwitchID id);
    void refreshAll();
    void emitAggregates(int oldCount, int oldTileCount, const QList<SwitchID> &oldMembers);
    [[nodiscard]] QList<SwitchID> members() const;

    SwitchStore &m_store;
    Preferences &m_preferences;
    const Scope m_scope;
    QList<Row> m_rows;
};
