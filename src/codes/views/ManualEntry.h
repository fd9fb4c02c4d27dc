#pragma once

#include "codes/adding/AddAccountFlow.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>

// The setup-key screen's fields and its one check. "Add" builds the account from the
// key as typed (a bare key, grouped with spaces or not, or a whole key URI) and hands it
// to the flow; a key the router refuses becomes the error line under the key field.
// Editing the key clears that line and the flow's message; the other fields clear nothing.
class ManualEntry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AddAccountFlow *flow READ flow WRITE setFlow NOTIFY flowChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(QString service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(QString accountName READ accountName WRITE setAccountName NOTIFY accountNameChanged)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY nicknameChanged)
    // "" while the key has no error.
    Q_PROPERTY(QString keyError READ keyError NOTIFY keyErrorChanged)
    // Whether the key holds more than white space; "Add" is enabled only then.
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY keyChanged)

public:
    using QObject::QObject;

    [[nodiscard]] AddAccountFlow *flow() const { return m_flow; }
    void setFlow(AddAccountFlow *flow);
    [[nodiscard]] const QString &key() const { return m_key; }
    void setKey(const QString &key);
    [[nodiscard]] const QString &service() const { return m_service; }
    void setService(const QString &text);
    [[nodiscard]] const QString &accountName() const { return m_accountName; }
    void setAccountName(const QString &text);
    [[nodiscard]] const QString &nickname() const { return m_nickname; }
    void setNickname(const QString &text);
    [[nodiscard]] const QString &keyError() const { return m_keyError; }
    [[nodiscard]] bool hasKey() const;

    // The most characters a setup key or a key URI may have as typed: far above any real
    // one (a key URI read from a QR code is shorter still), so only a mistaken paste meets it.
    static constexpr qsizetype keyLimit = 4096;

    // The key field's wording of a refused key: the import error's own sentence, and
    // "That key isn't valid" for a failure of any other kind.
    [[nodiscard]] static QString keyErrorText(const std::exception &error);

    // Builds the account and adds it through the flow; nothing without a key.
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void flowChanged();
    void keyChanged();
    void serviceChanged();
    void accountNameChanged();
    void nicknameChanged();
    void keyErrorChanged();

private:
    void setKeyError(const QString &text);

    QPointer<AddAccountFlow> m_flow;
    QString m_key;
    QString m_service;
    QString m_accountName;
    QString m_nickname;
    QString m_keyError;
};
