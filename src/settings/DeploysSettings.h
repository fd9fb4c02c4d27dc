#pragma once

#include "deploys/DeployPlatform.h"
#include "deploys/DeployWatchState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

// The Deploys page's state: the eight platform chips with their connected dots, and the
// form of the chosen platform (its field, its token entry, Save & Test, Remove Token and
// the result line). Choosing another platform throws the form's state away; a test still
// running for the old form ends unseen. Everything is stored through the deploy state.
class DeploysSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DeployWatchState *deploys READ deploys WRITE setDeploys NOTIFY deploysChanged)
    // {"value", "name", "symbol", "isConnected"} per platform, in platform order.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chipsChanged)
    // The chosen platform's stored value.
    Q_PROPERTY(QString selected READ selected NOTIFY formChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY formChanged)
    Q_PROPERTY(bool hasField READ hasField NOTIFY formChanged)
    Q_PROPERTY(QString fieldLabel READ fieldLabel NOTIFY formChanged)
    Q_PROPERTY(QString fieldPlaceholder READ fieldPlaceholder NOTIFY formChanged)
    Q_PROPERTY(QString field READ field WRITE setField NOTIFY fieldChanged)
    // Empty for none.
    Q_PROPERTY(QString fieldCaption READ fieldCaption NOTIFY fieldChanged)
    // The longest caption the field's row may come to show while the user types, for which
    // it keeps room, so that a caption appearing moves nothing below it; empty for none.
    Q_PROPERTY(QString fieldCaptionRoom READ fieldCaptionRoom NOTIFY formChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    Q_PROPERTY(QString helpText READ helpText NOTIFY formChanged)
    Q_PROPERTY(bool hasSavedToken READ hasSavedToken NOTIFY chipsChanged)
    Q_PROPERTY(bool isReplacingToken READ isReplacingToken NOTIFY formChanged)
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY formChanged)
    // "" while there is no result line, else "success" or "failure".
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY formChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY formChanged)

public:
    explicit DeploysSettings(QObject *parent = nullptr);
    ~DeploysSettings() override;

    [[nodiscard]] DeployWatchState *deploys() const { return m_deploys; }
    void setDeploys(DeployWatchState *deploys);

    [[nodiscard]] QVariantList chips() const;
    [[nodiscard]] QString selected() const;
    [[nodiscard]] QString displayName() const;
    [[nodiscard]] bool hasField() const;
    [[nodiscard]] QString fieldLabel() const;
    [[nodiscard]] QString fieldPlaceholder() const;
    [[nodiscard]] QString field() const { return m_field; }
    void setField(const QString &field);
    [[nodiscard]] QString fieldCaption() const;
    [[nodiscard]] QString fieldCaptionRoom() const;
    [[nodiscard]] QString token() const { return m_token; }
    void setToken(const QString &token);
    [[nodiscard]] QString helpText() const;
    [[nodiscard]] bool hasSavedToken() const;
    [[nodiscard]] bool isReplacingToken() const { return m_isReplacingToken; }
    [[nodiscard]] bool isTesting() const { return m_isTesting; }
    [[nodiscard]] QString statusKind() const { return m_statusKind; }
    [[nodiscard]] QString statusMessage() const { return m_statusMessage; }

    // A token is known and a client can be made with it and the stored field.
    [[nodiscard]] static bool isConnected(DeployWatchState &deploys, DeployPlatform platform);
    // "Connected · 1 deploy running", "Connected · N deploys running".
    [[nodiscard]] static QString connectedText(qint64 running);
    [[nodiscard]] static QString helpText(DeployPlatform platform);

    // Shows a fresh form for the platform (by stored value).
    Q_INVOKABLE void select(const QString &platform);
    Q_INVOKABLE void saveAndTest();
    Q_INVOKABLE void removeToken();
    Q_INVOKABLE void replaceToken();
    Q_INVOKABLE void cancelReplace();

Q_SIGNALS:
    void deploysChanged();
    void chipsChanged();
    void formChanged();
    void fieldChanged();
    void tokenChanged();

private:
    void resetForm();
    void setStatus(const QString &kind, const QString &message);
    void loadField();
    QCoro::Task<> runTest(DeployPlatform platform, quint64 form);

    QPointer<DeployWatchState> m_deploys;
    DeployPlatform m_selected = DeployPlatform::vercel;
    QString m_field;
    QString m_token;
    bool m_isReplacingToken = false;
    bool m_isTesting = false;
    QString m_statusKind;
    QString m_statusMessage;
    // Counts the forms shown; a test started by an earlier one reports nowhere.
    quint64 m_form = 0;
};
