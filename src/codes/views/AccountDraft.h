#pragma once

#include "codes/model/OTPAccount.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The edit screen's working copy of one stored account. Every control edits the draft;
// nothing reaches the store until the screen saves it whole, and going back drops it.
// The account as it was when editing began names it in the delete confirmation.
class AccountDraft : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Codes tab for the account being edited")
    Q_PROPERTY(QString accountId READ accountId CONSTANT)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY draftChanged)
    Q_PROPERTY(QString accountName READ accountName WRITE setAccountName NOTIFY draftChanged)
    Q_PROPERTY(QString issuer READ issuer WRITE setIssuer NOTIFY draftChanged)
    // "" while there is no website; typing "" removes it, any other text is kept as typed.
    Q_PROPERTY(QString website READ website WRITE setWebsite NOTIFY draftChanged)
    // "" for the automatic colour.
    Q_PROPERTY(QString colorHex READ colorHex NOTIFY draftChanged)
    Q_PROPERTY(bool hasColor READ hasColor NOTIFY draftChanged)
    Q_PROPERTY(bool isPinned READ isPinned WRITE setPinned NOTIFY draftChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY draftChanged)
    Q_PROPERTY(QString letter READ letter NOTIFY draftChanged)
    // The colour the icon takes without a chosen one: the brand or hashed colour of the names.
    Q_PROPERTY(QColor automaticColor READ automaticColor NOTIFY draftChanged)
    Q_PROPERTY(QString storedDisplayName READ storedDisplayName CONSTANT)

public:
    explicit AccountDraft(const OTPAccount &account, QObject *parent = nullptr);

    [[nodiscard]] const OTPAccount &stored() const { return m_stored; }
    [[nodiscard]] const OTPAccount &draft() const { return m_draft; }

    [[nodiscard]] QString accountId() const { return m_stored.id.toString(QUuid::WithoutBraces); }
    [[nodiscard]] QString nickname() const { return m_draft.nickname; }
    void setNickname(const QString &text);
    [[nodiscard]] QString accountName() const { return m_draft.accountName; }
    void setAccountName(const QString &text);
    [[nodiscard]] QString issuer() const { return m_draft.issuer; }
    void setIssuer(const QString &text);
    [[nodiscard]] QString website() const { return m_draft.website.value_or(QString()); }
    void setWebsite(const QString &text);
    [[nodiscard]] QString colorHex() const { return m_draft.colorHex.value_or(QString()); }
    [[nodiscard]] bool hasColor() const { return m_draft.colorHex.has_value(); }
    [[nodiscard]] bool isPinned() const { return m_draft.isPinned; }
    void setPinned(bool pinned);
    [[nodiscard]] QString displayName() const { return m_draft.displayName(); }
    [[nodiscard]] QString letter() const;
    [[nodiscard]] QColor automaticColor() const { return previewColor(QString()); }
    [[nodiscard]] QString storedDisplayName() const { return m_stored.displayName(); }

    // Picks a palette swatch by its hex text; "" goes back to the automatic colour.
    Q_INVOKABLE void chooseColor(const QString &hex);
    // Whether a swatch is the chosen one: the same text, case included; "" for Automatic.
    Q_INVOKABLE [[nodiscard]] bool isChosen(const QString &hex) const;
    // The colour the icon would take with that swatch: for Automatic, the brand or
    // hashed colour of the names as they stand.
    Q_INVOKABLE [[nodiscard]] QColor previewColor(const QString &hex) const;

Q_SIGNALS:
    void draftChanged();

private:
    template <typename T> void change(T &field, const T &value);

    const OTPAccount m_stored;
    OTPAccount m_draft;
};
