#include "ReduceMotionSetting.h"

#include "GSettingsKey.h"
#include "TestEnvironment.h"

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
            const GSettingsKey animations("org.gnome.desktop.interface", "enable-animations");
            instance->setOn(animations.readBool() == std::optional<bool>(false));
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
