/*
 * Fuzzes the reading of migration QR codes at two layers: as the code's text, or as the payload
 * bytes handed straight to the protocol-buffers reader. Every batch that parses has its accounts
 * validated and is then fed to a fresh MigrationSession, whose progress and stored accounts must
 * agree with the batch.
 */
#include "FuzzCheck.h"
#include "codes/model/GoogleMigration.h"
#include "codes/model/MigrationSession.h"
#include "codes/model/OTPImportError.h"
#include "codes/model/ProtobufReader.h"

namespace {

void checkBatch(const MigrationBatch &batch)
{
    for (const OTPAccount &account : batch.accounts) {
        FUZZ_CHECK(!account.secret.isEmpty());
        account.validate();
    }
    MigrationSession session;
    try {
        const MigrationSession::Progress progress = session.add(batch);
        // A batch either completes the session alone, or counts as the first of batchSize batches.
        FUZZ_CHECK(progress.isComplete || (progress.received == 1 && progress.total == batch.batchSize));
        FUZZ_CHECK(session.accounts() == batch.accounts);
    } catch (const OTPImportError &error) {
        FUZZ_CHECK(error.kind() == OTPImportError::Kind::notAnOTPCode);
        // A refused batch leaves the session holding no batches.
        FUZZ_CHECK(session.batches().empty());
    }
}

} // namespace

// The first byte picks the layer: the QR code's text, or the payload bytes themselves,
// which reach the protocol-buffers reader without the Base64 step in between.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // Only the lowest bit of the first byte matters; the byte itself is then skipped.
    const bool payloadOnly = (data[0] & 1) != 0;
    ++data;
    --size;
    if (payloadOnly) {
        try {
            checkBatch(
                GoogleMigration::parsePayload(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))));
        } catch (const ProtobufReader::Failure &) {
        } catch (const OTPImportError &error) {
            FUZZ_CHECK(error.kind() == OTPImportError::Kind::emptyPayload);
        }
        return 0;
    }
    try {
        checkBatch(GoogleMigration::decode(fuzzText(data, size)));
    } catch (const OTPImportError &error) {
        FUZZ_CHECK(error.kind() != OTPImportError::Kind::invalidKey &&
                   error.kind() != OTPImportError::Kind::unsupportedType);
    }
    return 0;
}
