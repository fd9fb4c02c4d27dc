#include "look/ReduceMotionSetting.h"

ReduceMotionSetting::ReduceMotionSetting(bool isOn, QObject *parent)
    : QObject(parent)
    , m_isOn(isOn)
{}

void ReduceMotionSetting::setOn(bool on)
{
    if (m_isOn == on)
        return;
    m_isOn = on;
    Q_EMIT isOnChanged();
}
