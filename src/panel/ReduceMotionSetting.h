#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Whether the desktop asks applications to cut down on motion. Read from the
// desktop's animation setting once per process; off where the desktop has none.
// Motion (Motion.qml) is the one reader in the views.
class ReduceMotionSetting : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isOn READ isOn NOTIFY isOnChanged)

public:
    // Created on first use from the desktop setting; the application object owns it.
    static ReduceMotionSetting &shared();
    // Hands shared() to a QML engine, which must not delete it.
    static ReduceMotionSetting *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    [[nodiscard]] bool isOn() const { return m_isOn; }
    void setOn(bool on);

Q_SIGNALS:
    void isOnChanged();

private:
    // Not default-constructible, so every engine takes shared() through create().
    explicit ReduceMotionSetting(QObject *parent);

    bool m_isOn = false;
};
