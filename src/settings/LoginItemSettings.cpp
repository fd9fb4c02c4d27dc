/*
 * Exposes one login item controller's state to QML. setServices() builds a fresh controller over
 * the services' autostart folder and the running executable, and forwards all three of its change
 * signals as stateChanged. Without services, reads give false or empty and calls do nothing.
 */
#include "settings/LoginItemSettings.h"

#include "core/LoginItemController.h"

#include <QCoreApplication>

LoginItemSettings::LoginItemSettings(QObject *parent)
    : QObject(parent)
{}

LoginItemSettings::~LoginItemSettings() = default;

void LoginItemSettings::setServices(SettingsServices *services)
{
    if (m_services == services)
        return;
    m_services = services;
    // The old controller and its connections go before a new one is built, so signals never arrive
    // from a controller for other services.
    m_controller.reset();
    if (services) {
        m_controller = std::make_unique<LoginItemController>(services->actions().autostartFolder,
                                                             QCoreApplication::applicationFilePath());
        connect(m_controller.get(), &LoginItemController::isEnabledChanged, this, &LoginItemSettings::stateChanged);
        connect(m_controller.get(), &LoginItemController::requiresApprovalChanged, this,
                &LoginItemSettings::stateChanged);
        connect(m_controller.get(), &LoginItemController::lastErrorChanged, this, &LoginItemSettings::stateChanged);
    }
    // stateChanged is emitted because every reading now comes from a different controller, or from
    // none.
    Q_EMIT servicesChanged();
    Q_EMIT stateChanged();
}

bool LoginItemSettings::isEnabled() const
{
    return m_controller && m_controller->isEnabled();
}

bool LoginItemSettings::requiresApproval() const
{
    return m_controller && m_controller->requiresApproval();
}

QString LoginItemSettings::lastError() const
{
    return m_controller ? m_controller->lastError() : QString();
}

void LoginItemSettings::refresh()
{
    if (m_controller)
        m_controller->refresh();
}

void LoginItemSettings::set(bool enabled)
{
    if (m_controller)
        m_controller->set(enabled);
}
