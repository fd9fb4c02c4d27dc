#include "MissingSwitchControls.h"

#include "SwitchError.h"

QCoro::Task<> MissingDesktopSetting::setOn(bool)
{
    throw SwitchError(m_id, SwitchIDs::title(m_id) + QStringLiteral(" isn't available on this computer."));
    co_return;
}
