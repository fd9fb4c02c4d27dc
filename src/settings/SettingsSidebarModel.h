#pragma once

#include "settings/SettingsServices.h"
#include "settings/SettingsTab.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The sidebar's rows: one per tab this build has a page for, in sidebar order, each with
// its badge worked out anew whenever what it counts changes. The Switches row counts
// the switches shown on the panel against those available ("5 / 12"); a row whose page
// reports a configured state shows a green dot (see SettingsServices::setBadgeDot).
class SettingsSidebarModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsServices *services READ services WRITE setServices NOTIFY servicesChanged)

public:
    enum Role {
        TabRole = Qt::UserRole + 1,
        TitleRole,
        SymbolRole,
        BadgeColorRole,
        // The count text, or empty.
        BadgeTextRole,
        ShowsDotRole,
    };
    Q_ENUM(Role)

    explicit SettingsSidebarModel(QObject *parent = nullptr);

    [[nodiscard]] SettingsServices *services() const { return m_services; }
    void setServices(SettingsServices *services);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The badge text of a tab's row; empty for none.
    [[nodiscard]] QString badgeText(SettingsTab tab) const;

Q_SIGNALS:
    void servicesChanged();

private:
    void badgesChanged();

    QPointer<SettingsServices> m_services;
    const QList<SettingsTab> m_tabs;
};
