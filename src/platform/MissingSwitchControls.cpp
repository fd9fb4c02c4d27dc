#include "platform/MissingSwitchControls.h"

#include "platform/UserError.h"

QCoro::Task<> MissingDesktopSetting::setOn(bool)
{
    throw UserError(m_title + QStringLiteral(" isn't available on this computer."));
    co_return;
}
