#pragma once

#include "core/AppPreferences.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Preferences;

// One key of the app's preferences that a view follows. Subclasses read the value
// they hold in reload(), which runs whenever the store, the key, or the stored value
// under the key changes, including changes made elsewhere in the process.
class KeyedPreference : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // The store the value lives in; until set, the value is the default and writes go nowhere.
    Q_PROPERTY(AppPreferences *preferences READ preferences WRITE setPreferences NOTIFY preferencesChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)

public:
    explicit KeyedPreference(QObject *parent = nullptr);

    [[nodiscard]] AppPreferences *preferences() const { return m_preferences; }
    void setPreferences(AppPreferences *preferences);
    [[nodiscard]] QString key() const { return m_key; }
    void setKey(const QString &key);

Q_SIGNALS:
    void preferencesChanged();
    void keyChanged();

protected:
    // The store to read and write under key(); none while no store or no key is set.
    [[nodiscard]] Preferences *store() const;
    virtual void reload() = 0;

private:
    QPointer<AppPreferences> m_preferences;
    QMetaObject::Connection m_following;
    QString m_key;
};
