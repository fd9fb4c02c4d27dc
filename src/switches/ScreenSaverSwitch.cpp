/*
 * Wraps a ScreenSaverControl as a switch that can only be turned on. Availability, its check and
 * the running state come straight from the control. setOn(false) does nothing, and a refused start
 * becomes a SwitchError with a hint.
 */
#include "switches/ScreenSaverSwitch.h"

#include "core/SwitchError.h"

ScreenSaverSwitch::ScreenSaverSwitch(std::unique_ptr<ScreenSaverControl> screenSaver, SwitchKind kind, QObject *parent)
    : SwitchToggle(parent)
    , m_screenSaver(std::move(screenSaver))
    , m_kind(kind)
{}

bool ScreenSaverSwitch::isAvailable() const
{
    return m_screenSaver->isAvailable();
}

QCoro::Task<bool> ScreenSaverSwitch::checkAvailability()
{
    return m_screenSaver->checkAvailable();
}

QCoro::Task<bool> ScreenSaverSwitch::readIsOn()
{
    return m_screenSaver->isRunning();
}

QCoro::Task<void> ScreenSaverSwitch::setOn(bool on)
{
    // Off requests are ignored without error.
    if (!on)
        co_return;
    bool refused = false;
    try {
        // Only ScreenSaverStartError is caught; any other exception from start() passes to the
        // caller unchanged.
        co_await m_screenSaver->start();
    } catch (const ScreenSaverStartError &) {
        // What the starter wrote is a command's raw output, never a headline.
        refused = true;
    }
    // The error is thrown after the try block, so the caller gets this fixed message in place of
    // the start error.
    if (refused) {
        throw SwitchError(SwitchID::screenSaver, QStringLiteral("Couldn't start the screen saver."),
                          QStringLiteral("Check that a screen saver is set up in the desktop's settings, then try "
                                         "again."));
    }
}
