#pragma once

#include "platform/ProvidedSingleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// Whether the desktop asks applications to cut down on motion. Its owner reads the
// desktop's animation setting once per process, or hands over how to read it, read then
// on the first question (no view asks before the first window is built, and reading
// the desktop's settings wakes their backend); tests state it themselves. Motion
// (Motion.qml) is the one reader in the views.
class ReduceMotionSetting : public QObject, public ProvidedSingleton<ReduceMotionSetting>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isOn READ isOn NOTIFY isOnChanged)

public:
    explicit ReduceMotionSetting(bool isOn, QObject *parent = nullptr);
    explicit ReduceMotionSetting(std::function<bool()> readOnFirstQuestion, QObject *parent = nullptr);

    [[nodiscard]] bool isOn() const;
    void setOn(bool on);

Q_SIGNALS:
    void isOnChanged();

private:
    // Until the first question: the once-per-process answer is not known yet.
    mutable std::function<bool()> m_read;
    mutable bool m_isOn = false;
};
