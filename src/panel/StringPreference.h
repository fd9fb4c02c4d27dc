#pragma once

#include "panel/AppPreferences.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One string of the app's preferences, for a view that shows and writes it:
//     StringPreference { id: stored; preferences: AppPreferences; key: "panel.expandedStatus" }
// `value` is the empty text while the key holds no string, and follows changes made
// elsewhere in the process.
class StringPreference : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The store the value lives in; until set, the value is the default and writes go nowhere.
    Q_PROPERTY(AppPreferences *preferences READ preferences WRITE setPreferences NOTIFY preferencesChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit StringPreference(QObject *parent = nullptr);

    [[nodiscard]] AppPreferences *preferences() const { return m_preferences; }
    void setPreferences(AppPreferences *preferences);
    [[nodiscard]] QString key() const { return m_key; }
    void setKey(const QString &key);
    [[nodiscard]] QString value() const { return m_value; }
    // Stores the text under the key.
    void setValue(const QString &value);

Q_SIGNALS:
    void preferencesChanged();
    void keyChanged();
    void valueChanged();

private:
    void reload();

    QPointer<AppPreferences> m_preferences;
    QMetaObject::Connection m_following;
    QString m_key;
    QString m_value;
};
