#include "FuzzCheck.h"
#include "codes/model/Base32.h"
#include "codes/model/OTPImportError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    try {
        const QByteArray bytes = Base32::decode(text);
        // Five bits per symbol at most; upper-casing can only lengthen the text a little
        // (ß becomes SS), so three symbols per character is a safe bound.
        FUZZ_CHECK(bytes.size() <= (text.size() * 3 * 5) / 8);
    } catch (const OTPImportError &error) {
        FUZZ_CHECK(error.kind() == OTPImportError::Kind::invalidKey);
    }
    return 0;
}
