#pragma once

#include "settings/SettingsServices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class LoginItemController;

// "Start at Login" for one view: a login item controller of its own, over the autostart
// folder the services name. Nothing is read until refresh().
class LoginItemSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool requiresApproval READ requiresApproval NOTIFY stateChanged)
    // The sentence of the last failed change; empty when there is none.
    Q_PROPERTY(QString lastError READ lastError NOTIFY stateChanged)

public:
    explicit LoginItemSettings(QObject *parent = nullptr);
    ~LoginItemSettings() override;

    [[nodiscard]] SettingsServices *services() const { return m_services; }
    void setServices(SettingsServices *services);

    [[nodiscard]] bool isEnabled() const;
    [[nodiscard]] bool requiresApproval() const;
    [[nodiscard]] QString lastError() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void set(bool enabled);

Q_SIGNALS:
    void servicesChanged();
    void stateChanged();

private:
    QPointer<SettingsServices> m_services;
    std::unique_ptr<LoginItemController> m_controller;
};
