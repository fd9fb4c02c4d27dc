#pragma once

#include "panel/AppPreferences.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One Boolean of the app's preferences, for a view that follows it:
//     BoolPreference { preferences: AppPreferences; key: "onboarding.highlightRows.v1"; defaultValue: false }
// `value` is defaultValue while the key holds no Boolean, and follows changes made
// elsewhere in the process.
class BoolPreference : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The store the value lives in; until set, the value is the default and writes go nowhere.
    Q_PROPERTY(AppPreferences *preferences READ preferences WRITE setPreferences NOTIFY preferencesChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool defaultValue READ defaultValue WRITE setDefaultValue NOTIFY defaultValueChanged)
    Q_PROPERTY(bool value READ value NOTIFY valueChanged)

public:
    explicit BoolPreference(QObject *parent = nullptr);

    [[nodiscard]] AppPreferences *preferences() const { return m_preferences; }
    void setPreferences(AppPreferences *preferences);
    [[nodiscard]] QString key() const { return m_key; }
    void setKey(const QString &key);
    [[nodiscard]] bool defaultValue() const { return m_defaultValue; }
    void setDefaultValue(bool defaultValue);
    [[nodiscard]] bool value() const { return m_value; }

Q_SIGNALS:
    void preferencesChanged();
    void keyChanged();
    void defaultValueChanged();
    void valueChanged();

private:
    void reload();

    QPointer<AppPreferences> m_preferences;
    QMetaObject::Connection m_following;
    QString m_key;
    bool m_defaultValue = false;
    bool m_value = false;
};
