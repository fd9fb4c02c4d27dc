#pragma once

#include "platform/UserError.h"

#include <QString>

// The failure of every way of reading accounts in: setup keys, key URIs, QR codes and
// exports. The message is the fixed sentence the Codes screens show for the kind.
class OTPImportError : public UserError
{
public:
    enum class Kind { unsupportedType, invalidKey, notAnOTPCode, singleAccountQR, emptyPayload };

    explicit OTPImportError(Kind kind)
        : UserError(text(kind))
        , m_kind(kind)
    {}

    // `type` is the lower-cased host of a key URI that is not "totp"; it is never shown.
    [[nodiscard]] static OTPImportError unsupportedType(QString type)
    {
        OTPImportError error(Kind::unsupportedType);
        error.m_type = std::move(type);
        return error;
    }

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const QString &type() const noexcept { return m_type; }

    [[nodiscard]] static QString text(Kind kind)
    {
        switch (kind) {
        case Kind::unsupportedType:
            return QStringLiteral("Counter-based codes aren't supported");
        case Kind::invalidKey:
            return QStringLiteral("That key isn't valid");
        case Kind::notAnOTPCode:
            return QStringLiteral("That QR isn't a 2FA code");
        case Kind::singleAccountQR:
            return QStringLiteral("That's a single account QR \u2014 use Scan QR on screen or From image");
        case Kind::emptyPayload:
            return QStringLiteral("That QR has no accounts in it");
        }
        return {};
    }

    friend bool operator==(const OTPImportError &a, const OTPImportError &b)
    {
        return a.m_kind == b.m_kind && a.m_type == b.m_type;
    }

private:
    Kind m_kind;
    QString m_type;
};
