#include "FuzzCheck.h"
#include "codes/backup/BackupCrypto.h"
#include "codes/backup/BackupEnvelope.h"
#include "codes/backup/BackupError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString password = QStringLiteral("fuzzing the backup reader");
// The fewest rounds the reader accepts; sealing here uses them to keep each run short.
constexpr int rounds = BackupEnvelope::minimumIterations;

bool hasUtf8Form(const OTPAccount &account)
{
    const auto valid = [](const std::optional<QString> &text) { return !text || text->isValidUtf16(); };
    return account.issuer.isValidUtf16() && account.accountName.isValidUtf16() && account.nickname.isValidUtf16() &&
           valid(account.colorHex) && valid(account.website);
}

// Accounts read from a backup go back into one and come out the same.
void checkRoundTrip(const QList<OTPAccount> &accounts)
{
    if (!std::all_of(accounts.cbegin(), accounts.cend(), hasUtf8Form))
        return;
    const QByteArray file = BackupCrypto::seal(accounts, password, rounds);
    FUZZ_CHECK(BackupCrypto::open(file, password) == accounts);
}

// The envelope as a file on disk may hold it.
void readFile(const QByteArray &file)
{
    // The reader bounds the key derivation at ten million rounds, which is still seconds
    // per input: files asking for more than a few thousand are left out of the run.
    const QJsonValue iterations = QJsonDocument::fromJson(file).object().value(QLatin1String("iterations"));
    if (iterations.isDouble() && iterations.toDouble() > 4 * rounds)
        return;
    try {
        checkRoundTrip(BackupCrypto::open(file, password));
    } catch (const BackupError &) {
    }
}

// The accounts inside a well-formed envelope, as another program may have sealed them.
void readAccounts(const QByteArray &plaintext)
{
    const QByteArray file = BackupEnvelope::seal(plaintext, password, rounds);
    try {
        checkRoundTrip(BackupCrypto::open(file, password));
    } catch (const BackupError &error) {
        FUZZ_CHECK(error.kind() == BackupError::Kind::corrupt);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietLogs();
    return 0;
}

// The first byte picks what the rest is: a backup file, or the accounts sealed in one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0)
        readFile(rest);
    else
        readAccounts(rest);
    return 0;
}
