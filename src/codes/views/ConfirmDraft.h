#pragma once

#include "codes/adding/AddAccountFlow.h"
#include "codes/model/OTPAccount.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The confirm screen's working copy of the one scanned account. It starts as the flow's
// account and follows it when the flow confirms a different account (another id), while
// the user's edits of the same account survive. Only the service, the account name and
// the nickname can change here; every edit clears the flow's message.
class ConfirmDraft : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AddAccountFlow *flow READ flow WRITE setFlow NOTIFY flowChanged)
    Q_PROPERTY(QString issuer READ issuer WRITE setIssuer NOTIFY draftChanged)
    Q_PROPERTY(QString accountName READ accountName WRITE setAccountName NOTIFY draftChanged)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY draftChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY draftChanged)
    Q_PROPERTY(QString letter READ letter NOTIFY draftChanged)
    // "" for the automatic colour.
    Q_PROPERTY(QString colorHex READ colorHex NOTIFY draftChanged)
    Q_PROPERTY(QString website READ website NOTIFY draftChanged)

public:
    using QObject::QObject;

    [[nodiscard]] AddAccountFlow *flow() const { return m_flow; }
    void setFlow(AddAccountFlow *flow);
    [[nodiscard]] const OTPAccount &draft() const { return m_draft; }
    [[nodiscard]] QString issuer() const { return m_draft.issuer; }
    void setIssuer(const QString &text);
    [[nodiscard]] QString accountName() const { return m_draft.accountName; }
    void setAccountName(const QString &text);
    [[nodiscard]] QString nickname() const { return m_draft.nickname; }
    void setNickname(const QString &text);
    [[nodiscard]] QString displayName() const { return m_draft.displayName(); }
    [[nodiscard]] QString letter() const;
    [[nodiscard]] QString colorHex() const { return m_draft.colorHex.value_or(QString()); }
    [[nodiscard]] QString website() const { return m_draft.website.value_or(QString()); }

    // Adds a copy with the three fields trimmed; the fields keep what was typed.
    Q_INVOKABLE void add();

Q_SIGNALS:
    void flowChanged();
    void draftChanged();

private:
    void followFlow();
    void edit(QString OTPAccount::*field, const QString &text);

    QPointer<AddAccountFlow> m_flow;
    QMetaObject::Connection m_screenConnection;
    OTPAccount m_draft;
};
