#pragma once

#include "usage/UsageModel.h"
#include "usage/UsageMonitor.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

// The connected accounts' rows. A row keeps its place (and its view its edit state)
// while the accounts stay the same; only a change of the ids rebuilds the rows.
class UsageAccountRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Usage page fills its rows.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ProviderRole,
        LabelRole,
        CaptionRole,
        ShowsSignInRole,
        ToolMissingRole,
        InstallPageRole
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return int(m_rows.size()); }

    void update(const QVariantList &rows);

Q_SIGNALS:
    void countChanged();

private:
    QVariantList m_rows;
};

// The Usage page's state: the connected accounts with their captions, the logins found
// on this machine that are not connected (discovered again whenever the connected ids
// change), and the "Add an account" group that creates a labelled profile folder,
// connects it and starts its sign-in. Everything is kept in and done through the monitor.
class UsageSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(UsageMonitor *monitor READ monitor WRITE setMonitor NOTIFY monitorChanged)
    // The connected accounts in stored order.
    Q_PROPERTY(UsageAccountRows *connectedRows READ connectedRows CONSTANT)
    // {"id", "label", "location"} per found login, in discovery order.
    Q_PROPERTY(QVariantList found READ found NOTIFY foundChanged)
    // "claude" or "codex".
    Q_PROPERTY(QString provider READ provider WRITE setProvider NOTIFY newAccountChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY newAccountChanged)
    Q_PROPERTY(QString newAccountCaption READ newAccountCaption NOTIFY newAccountChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY newAccountChanged)
    Q_PROPERTY(QString signInTitle READ signInTitle NOTIFY newAccountChanged)
    // Why the last label typed into a connected account's row was not saved, and that
    // account's id; both empty once a label is saved or typed anew.
    Q_PROPERTY(QString labelError READ labelError NOTIFY labelErrorChanged)
    Q_PROPERTY(QString labelErrorAccount READ labelErrorAccount NOTIFY labelErrorChanged)

public:
    explicit UsageSettings(QObject *parent = nullptr);
    ~UsageSettings() override;

    [[nodiscard]] UsageMonitor *monitor() const { return m_monitor; }
    void setMonitor(UsageMonitor *monitor);

    // {"accountId", "provider", "label", "caption", "showsSignIn", "toolMissing", "installPage"}
    // per connected account. Where the account's tool is not on this machine, "toolMissing"
    // says so as the panel's card does and "installPage" is its setup page; else both are empty.
    [[nodiscard]] QVariantList connected() const;
    [[nodiscard]] UsageAccountRows *connectedRows() const { return m_rows; }
    [[nodiscard]] QVariantList found() const;
    [[nodiscard]] QString provider() const;
    void setProvider(const QString &provider);
    [[nodiscard]] QString label() const { return m_label; }
    void setLabel(const QString &label);
    [[nodiscard]] QString newAccountCaption() const;
    [[nodiscard]] bool canCreate() const;
    [[nodiscard]] QString signInTitle() const;

    // The row's line: e-mail, location and status, the present ones joined by " · ".
    [[nodiscard]] static QString caption(const UsageAccount &account, const UsageAccountState &state,
                                         const QString &home);
    // Where profiles are made and paths shortened; the user's home folder unless set.
    void setHome(const QString &home);

    Q_INVOKABLE void connectFound(const QString &id);
    Q_INVOKABLE void connectAll();
    [[nodiscard]] const QString &labelError() const { return m_labelError; }
    [[nodiscard]] const QString &labelErrorAccount() const { return m_labelErrorAccount; }
    // Return in a row's label field. False when nothing was saved: the field shows the
    // stored label again, and a label too long to keep is said in labelError.
    Q_INVOKABLE bool commitLabel(const QString &id, const QString &text);
    Q_INVOKABLE void signIn(const QString &id);
    Q_INVOKABLE void remove(const QString &id);
    // The new account's "Sign in to …" and Return.
    Q_INVOKABLE void createAccount();

Q_SIGNALS:
    void monitorChanged();
    void connectedChanged();
    void foundChanged();
    void newAccountChanged();
    void labelErrorChanged();

private:
    void setLabelError(const QString &id, const QString &text);
    void noteAccountsChanged();
    [[nodiscard]] QString discoveryKey() const;
    QCoro::Task<> discover(quint64 generation);
    QCoro::Task<> runConnect(UsageAccount account);
    QCoro::Task<> runConnectAll();
    [[nodiscard]] std::optional<UsageAccount> connectedAccount(const QString &id) const;

    QPointer<UsageMonitor> m_monitor;
    UsageAccountRows *m_rows;
    QString m_home;
    QList<UsageAccount> m_found;
    QString m_discoveryKey;
    quint64 m_discovery = 0;
    UsageProvider m_provider = UsageProvider::claude;
    QString m_label;
    std::optional<QString> m_error;
    QString m_labelError;
    QString m_labelErrorAccount;
};
