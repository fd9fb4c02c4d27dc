#pragma once

#include "core/AppPreferences.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Preferences;

// Which settings page is shown. The remembered tab is "settings.selectedTab", also the
// channel by which other code asks for a tab; a tab picked in this window takes
// precedence over it once there is one. A pick is shown with the page transition and
// then stored; a request from elsewhere (a new stored value) is followed at once,
// without the transition. The value present when this starts following is no request.
class SettingsTabSelection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppPreferences *preferences READ appPreferences WRITE setAppPreferences NOTIFY preferencesChanged)
    // The stored value of the shown tab.
    Q_PROPERTY(QString shownTab READ shownTab NOTIFY shownTabChanged)
    // Whether the last change of shownTab came from a pick, and so is animated.
    Q_PROPERTY(bool lastChangeWasPick READ lastChangeWasPick NOTIFY shownTabChanged)

public:
    explicit SettingsTabSelection(QObject *parent = nullptr);
    SettingsTabSelection(Preferences &preferences, QObject *parent = nullptr);

    [[nodiscard]] AppPreferences *appPreferences() const { return m_appPreferences; }
    void setAppPreferences(AppPreferences *preferences);

    [[nodiscard]] QString shownTab() const { return m_shownTab; }
    [[nodiscard]] bool lastChangeWasPick() const { return m_lastChangeWasPick; }

    // A click on a sidebar row: shows the tab, then stores it.
    Q_INVOKABLE void pick(const QString &tab);

Q_SIGNALS:
    void preferencesChanged();
    void shownTabChanged();

private:
    void follow(Preferences *preferences);
    [[nodiscard]] QString storedTabRaw() const;
    void storedValueChanged();
    void setSelected(const QString &raw, bool isPick);
    [[nodiscard]] QString computeShownTab() const;
    // Announces the shown tab when it differs from the one last announced.
    bool updateShownTab();

    QPointer<AppPreferences> m_appPreferences;
    QPointer<Preferences> m_preferences;
    QMetaObject::Connection m_following;
    // The stored value last seen, to tell a real change from a repeated write.
    QString m_lastStored;
    std::optional<QString> m_selectedTabRaw;
    bool m_lastChangeWasPick = false;
    // The tab last announced; what the view shows.
    QString m_shownTab;
};
