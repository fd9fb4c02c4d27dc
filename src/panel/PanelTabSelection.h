#pragma once

#include "core/AppPreferences.h"
#include "panel/PanelTab.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class Preferences;

// The tab container's view of the tab preferences: the enabled tabs, the tab in effect
// and the chosen tab, following every change of "panel.selectedTab", "codes.tabEnabled"
// and "usage.tabEnabled", whoever makes it. Tabs are named by their stored values.
class PanelTabSelection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // QList<QString> rather than QStringList: the same type, but the name QML's list<string> matches.
    // The store the tabs are kept in; until set, the controls tab alone.
    Q_PROPERTY(AppPreferences *preferences READ appPreferences WRITE setAppPreferences NOTIFY preferencesChanged)
    Q_PROPERTY(QList<QString> tabs READ tabs NOTIFY tabsChanged)
    // The picker's labels of `tabs`, in the same order.
    Q_PROPERTY(QList<QString> titles READ titles NOTIFY tabsChanged)
    Q_PROPERTY(QString tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(bool showsPicker READ showsPicker NOTIFY tabsChanged)

public:
    // Following nothing until a view sets `preferences`.
    explicit PanelTabSelection(QObject *parent = nullptr);
    PanelTabSelection(Preferences &preferences, QObject *parent = nullptr);

    [[nodiscard]] AppPreferences *appPreferences() const { return m_appPreferences; }
    void setAppPreferences(AppPreferences *preferences);

    [[nodiscard]] QStringList tabs() const;
    [[nodiscard]] QStringList titles() const;
    [[nodiscard]] QString tab() const { return PanelTabs::rawValue(m_tab); }
    [[nodiscard]] bool showsPicker() const { return m_tabs.size() > 1; }

    // Stores the tab as the chosen one; a name that is no tab stores nothing.
    Q_INVOKABLE void select(const QString &tab);

Q_SIGNALS:
    void preferencesChanged();
    void tabsChanged();
    void tabChanged();

private:
    void follow(Preferences *preferences);
    void reload();

    QPointer<AppPreferences> m_appPreferences;
    QPointer<Preferences> m_preferences;
    QMetaObject::Connection m_following;
    QList<PanelTab> m_tabs;
    PanelTab m_tab = PanelTab::controls;
};
