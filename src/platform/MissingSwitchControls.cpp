/*
 * Refuses any change with a UserError naming the missing facility.
 */
#include "platform/MissingSwitchControls.h"

#include "platform/UserError.h"

QCoro::Task<> MissingDesktopSetting::setOn(bool)
{
    throw UserError(m_title + QStringLiteral(" isn't available on this computer."));
    // The co_return makes this a coroutine, so the error surfaces when the task is awaited.
    co_return;
}

QCoro::Task<> MissingDoNotDisturbControl::setEnabled(bool)
{
    throw UserError(QStringLiteral("Do Not Disturb isn't available on this computer."));
    co_return;
}
