/*
 * Holds the reduce-motion flag, which is either given outright or read once on first use, and
 * signals changes made through setOn.
 */
#include "look/ReduceMotionSetting.h"

#include <utility>

ReduceMotionSetting::ReduceMotionSetting(bool isOn, QObject *parent)
    : QObject(parent)
    , m_isOn(isOn)
{}

ReduceMotionSetting::ReduceMotionSetting(std::function<bool()> readOnFirstQuestion, QObject *parent)
    : QObject(parent)
    , m_read(std::move(readOnFirstQuestion))
{}

bool ReduceMotionSetting::isOn() const
{
    // std::exchange empties m_read before the call, so the reader runs at most once.
    if (m_read)
        m_isOn = std::exchange(m_read, {})();
    return m_isOn;
}

void ReduceMotionSetting::setOn(bool on)
{
    if (isOn() == on)
        return;
    m_isOn = on;
    Q_EMIT isOnChanged();
}
