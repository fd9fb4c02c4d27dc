#pragma once

#include "platform/ProvidedSingleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether the desktop asks applications to cut down on motion. Its owner reads the
// desktop's animation setting once per process and states it here; tests state it
// themselves. Motion (Motion.qml) is the one reader in the views.
class ReduceMotionSetting : public QObject, public ProvidedSingleton<ReduceMotionSetting>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isOn READ isOn NOTIFY isOnChanged)

public:
    explicit ReduceMotionSetting(bool isOn, QObject *parent = nullptr);

    [[nodiscard]] bool isOn() const { return m_isOn; }
    void setOn(bool on);

Q_SIGNALS:
    void isOnChanged();

private:
    bool m_isOn = false;
};
