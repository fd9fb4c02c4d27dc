#pragma once

#include "codes/model/MigrationBatch.h"
#include "codes/model/OTPAccount.h"

#include <variant>

// What the QR codes of an image or a window mean: one account to confirm, or one QR
// code of an authenticator export.
class ScannedPayload
{
public:
    static ScannedPayload single(OTPAccount account) { return ScannedPayload(std::move(account)); }
    static ScannedPayload migration(MigrationBatch batch) { return ScannedPayload(std::move(batch)); }

    [[nodiscard]] bool isSingle() const { return std::holds_alternative<OTPAccount>(m_value); }
    [[nodiscard]] bool isMigration() const { return std::holds_alternative<MigrationBatch>(m_value); }
    // Only valid for the matching kind.
    [[nodiscard]] const OTPAccount &account() const { return std::get<OTPAccount>(m_value); }
    [[nodiscard]] const MigrationBatch &batch() const { return std::get<MigrationBatch>(m_value); }

    friend bool operator==(const ScannedPayload &, const ScannedPayload &) = default;

private:
    explicit ScannedPayload(std::variant<OTPAccount, MigrationBatch> value)
        : m_value(std::move(value))
    {}

    std::variant<OTPAccount, MigrationBatch> m_value;
};
