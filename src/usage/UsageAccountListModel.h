/*
 * Declares the QML list model of usage accounts, which QML cannot create itself; it reads from a
 * UsageMonitor it does not own.
 */
#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class UsageMonitor;

// The connected accounts with their states, one row each, for the Usage tab.
class UsageAccountListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The usage monitor owns its account list.")

public:
    enum Role {
        // Roles start above Qt::UserRole so they never collide with Qt's own roles.
        AccountIdRole = Qt::UserRole + 1,
        ProviderRole,
        LabelRole,
        EmailRole,
        HomePathRole,
        StatusRole,
        MessageRole,
        IsLoadingRole,
        PlanRole,
        IdentityRole,
        WindowsRole,
        FetchedAtRole,
        LastAttemptRole,
        RetryAfterRole,
        FailuresRole,
    };

    explicit UsageAccountListModel(const UsageMonitor &monitor, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void reset();
    void stateChanged(const QString &id);

private:
    // Held by reference: the monitor must outlive the model.
    const UsageMonitor &m_monitor;
};
