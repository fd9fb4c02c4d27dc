/*
 * Holds one process-wide reduce-motion flag. shared() builds it on first use under the application
 * object, and create() hands that same object to every QML engine with C++ ownership, so no engine
 * deletes it.
 */
#include "panel/ReduceMotionSetting.h"

#include "platform/DesktopAnimations.h"
#include "platform/TestEnvironment.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

ReduceMotionSetting::ReduceMotionSetting(QObject *parent)
    : QObject(parent)
{}

ReduceMotionSetting &ReduceMotionSetting::shared()
{
    static QPointer<ReduceMotionSetting> instance;
    if (!instance) {
        instance = new ReduceMotionSetting(QCoreApplication::instance());
        // Tests state the setting themselves instead of inheriting the desktop's.
        if (!TestEnvironment::isRunningTests()) {
            // Only a desktop that reports animations as disabled turns it on; an unknown setting
            // (nullopt) leaves it off.
            instance->setOn(desktopAnimationsEnabled() == std::optional<bool>(false));
        }
    }
    return *instance;
}

ReduceMotionSetting *ReduceMotionSetting::create(QQmlEngine *, QJSEngine *)
{
    auto *setting = &shared();
    QJSEngine::setObjectOwnership(setting, QJSEngine::CppOwnership);
    return setting;
}

void ReduceMotionSetting::setOn(bool on)
{
    if (m_isOn == on)
        return;
    m_isOn = on;
    Q_EMIT isOnChanged();
}
