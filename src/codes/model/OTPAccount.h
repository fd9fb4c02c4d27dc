#pragma once

#include "codes/model/OTPAlgorithm.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One time-based one-time-password account: its shared secret, its labels and its
// display settings. A plain value; two accounts are equal only when every field is.
struct OTPAccount {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString issuer MEMBER issuer)
    Q_PROPERTY(QString accountName MEMBER accountName)
    Q_PROPERTY(QString nickname MEMBER nickname)
    Q_PROPERTY(int digits READ digitCount)
    Q_PROPERTY(int period READ periodSeconds)
    Q_PROPERTY(QString colorHex READ colorHexText)
    Q_PROPERTY(bool isPinned MEMBER isPinned)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(QString website READ websiteText)
    Q_PROPERTY(QString displayName READ displayName)
    Q_PROPERTY(QString subtitle READ subtitle)
    Q_PROPERTY(QString detail READ detail)

public:
    // How "createdAt" is written: the Keychain items keep a number of seconds since
    // 2001-01-01 00:00:00 UTC with a fraction; the backup file keeps ISO 8601 text in
    // UTC to the whole second.
    enum class DateEncoding { secondsSinceReferenceDate, iso8601 };

    QUuid id;
    // The raw HMAC key; never empty in a valid account.
    QByteArray secret;
    QString issuer;
    QString accountName;
    QString nickname;
    OTPAlgorithm algorithm = OTPAlgorithm::sha1;
    // A valid account has 6 or 8.
    qint64 digits = 6;
    // Seconds; a valid account has 1 to 300.
    qint64 period = 30;
    // Six hexadecimal RGB digits; none means the automatic colour.
    std::optional<QString> colorHex;
    bool isPinned = false;
    QDateTime createdAt;
    // The site whose icon the account shows; none means it is derived from the issuer.
    std::optional<QString> website;

    // The creation date for an account made now: the current time, but at least one
    // millisecond after the date handed out before it in this process. Accounts made in
    // one go (the entries of one import) thereby keep the order they were made in, and
    // the oldest of a group of copies is well defined; a millisecond is the finest step
    // the stored seconds keep.
    [[nodiscard]] static QDateTime newCreationDate();

    // Overwrites the secret's bytes with zeros in place, so every copy that shares them
    // sees zeros too, and empties it.
    void wipeSecret();

    // Throws OTPImportError(invalidKey) unless the secret is not empty, digits is 6 or
    // 8 and period lies in 1…300.
    void validate() const;

    // The nickname, else the issuer, else the account name (which may be empty).
    [[nodiscard]] QString displayName() const;
    // Issuer and account name, the empty ones left out, joined by " · ".
    [[nodiscard]] QString subtitle() const;
    // Issuer and account name, leaving out each one that is empty or equal to the
    // display name, joined by " · "; with neither left, the website or empty text.
    [[nodiscard]] QString detail() const;

    // The JSON object with one key per field, "createdAt" in the given form, and no
    // "colorHex" or "website" key when the field is absent.
    [[nodiscard]] QJsonObject toJson(DateEncoding dateEncoding) const;
    // The same object as compact JSON text with its keys in field order.
    [[nodiscard]] QByteArray encodeJson(DateEncoding dateEncoding) const;
    // Strict decoding: every key except "colorHex" and "website" is required and must
    // have its JSON type; unknown keys are ignored. Does not validate. None on failure.
    [[nodiscard]] static std::optional<OTPAccount> fromJson(const QJsonObject &object, DateEncoding dateEncoding);
    // Decodes JSON text that holds one account object.
    [[nodiscard]] static std::optional<OTPAccount> decodeJson(const QByteArray &json, DateEncoding dateEncoding);

    friend bool operator==(const OTPAccount &, const OTPAccount &) = default;

private:
    [[nodiscard]] int digitCount() const;
    [[nodiscard]] int periodSeconds() const;
    [[nodiscard]] QString colorHexText() const { return colorHex.value_or(QString()); }
    [[nodiscard]] QString websiteText() const { return website.value_or(QString()); }
};

Q_DECLARE_METATYPE(OTPAccount)
