#include "FuzzCheck.h"
#include "codes/model/OTPAccount.h"
#include "codes/model/OTPImportError.h"
#include "codes/model/TOTP.h"

#include <algorithm>

namespace {

bool isValidText(const std::optional<QString> &text)
{
    return !text || text->isValidUtf16();
}

void check(const QByteArray &json, OTPAccount::DateEncoding encoding)
{
    const std::optional<OTPAccount> account = OTPAccount::decodeJson(json, encoding);
    if (!account)
        return;

    // Whatever the stored digits, period and date, a code comes out at the clamped length.
    const QString code =
        TOTP::code(account->secret, account->createdAt, account->algorithm, account->digits, account->period);
    FUZZ_CHECK(code.size() == std::clamp<qint64>(account->digits, 1, 10));

    try {
        account->validate();
    } catch (const OTPImportError &error) {
        FUZZ_CHECK(error.kind() == OTPImportError::Kind::invalidKey);
    }

    // Writing a decoded account and reading it back gives the same account. Lone
    // surrogates have no UTF-8 form, so texts holding them are left out.
    if (account->issuer.isValidUtf16() && account->accountName.isValidUtf16() && account->nickname.isValidUtf16() &&
        isValidText(account->colorHex) && isValidText(account->website)) {
        const std::optional<OTPAccount> again = OTPAccount::decodeJson(account->encodeJson(encoding), encoding);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *account);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    check(json, OTPAccount::DateEncoding::secondsSinceReferenceDate);
    check(json, OTPAccount::DateEncoding::iso8601);
    return 0;
}
