#include "FuzzCheck.h"
#include "codes/model/OTPAuthURI.h"
#include "codes/model/OTPImportError.h"
#include "codes/model/TOTP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const OTPAccount account = OTPAuthURI::parse(fuzzText(data, size));
        // Only complete, valid accounts come out.
        FUZZ_CHECK(!account.secret.isEmpty());
        FUZZ_CHECK(account.digits == 6 || account.digits == 8);
        FUZZ_CHECK(account.period >= 1 && account.period <= 300);
        FUZZ_CHECK(!account.id.isNull());
        account.validate();
        FUZZ_CHECK(
            TOTP::code(account.secret, account.createdAt, account.algorithm, account.digits, account.period).size() ==
            account.digits);
    } catch (const OTPImportError &) {
        // Every refusal is an import error; anything else escaping is a crash.
    }
    return 0;
}
