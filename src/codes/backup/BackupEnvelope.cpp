/*
 * Seals bytes under a password and opens them again. Seal derives a 256-bit key with
 * PBKDF2-HMAC-SHA256 from the NFC password and a fresh random salt, then encrypts with AES-256-GCM
 * under a fresh 12-byte nonce. It writes a compact JSON object holding format, version, kdf,
 * iterations and Base64 salt, nonce and ciphertext-plus-tag. Open caps the file size, then checks
 * format and version before reading the rest. It requires strict Base64 of exact lengths and
 * decrypts; any failure to authenticate becomes wrongPassword. Keys and temporary buffers are
 * zeroed by scope guards on every way out.
 */
#include "codes/backup/BackupEnvelope.h"

#include "codes/backup/BackupError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTextBoundaryFinder>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <limits>
#include <optional>

namespace {

const QString formatName = QStringLiteral("varnelo-codes");
const QString kdfName = QStringLiteral("pbkdf2-sha256");
// The only version open accepts; any other whole number becomes unsupportedVersion.
constexpr qint64 currentVersion = 1;
constexpr int saltLength = 16;
// Passed to OpenSSL as the GCM IV length before the key and nonce are set.
constexpr int nonceLength = 12;
// The tag is stored right after the ciphertext, so a sealed blob is plaintext size plus 16 bytes.
constexpr int tagLength = 16;
constexpr int keyLength = 32;

// The 256-bit key; zeroed however the scope is left.
struct DerivedKey {
    std::array<unsigned char, keyLength> bytes{};

    DerivedKey() = default;
    // Not copyable, so the key bytes live in one place and are cleansed exactly once.
    DerivedKey(const DerivedKey &) = delete;
    DerivedKey &operator=(const DerivedKey &) = delete;
    ~DerivedKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Zeroes a buffer this file made when the scope is left, on success and failure alike.
class WipeOnExit
{
public:
    explicit WipeOnExit(QByteArray &bytes)
        : m_bytes(bytes)
    {}
    WipeOnExit(const WipeOnExit &) = delete;
    WipeOnExit &operator=(const WipeOnExit &) = delete;
    // Holds a reference, so the buffer must be declared before the guard to outlive it.
    ~WipeOnExit() { BackupEnvelope::wipe(m_bytes); }

private:
    QByteArray &m_bytes;
};

// Owns one EVP_CIPHER_CTX. Creation may fail and leave it null, which encrypt and decrypt test
// through get() before using it.
class CipherContext
{
public:
    CipherContext()
        : m_context(EVP_CIPHER_CTX_new())
    {}
    CipherContext(const CipherContext &) = delete;
    CipherContext &operator=(const CipherContext &) = delete;
    ~CipherContext() { EVP_CIPHER_CTX_free(m_context); }

    [[nodiscard]] EVP_CIPHER_CTX *get() const { return m_context; }

private:
    EVP_CIPHER_CTX *m_context;
};

auto bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// The non-const overload is for output buffers; data() on a shared QByteArray detaches it first.
auto bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

QString lastOpenSslError()
{
    // Takes the earliest queued error and clears the rest, so a later call does not report stale
    // errors.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return {};
    std::array<char, 256> text{};
    // The text is truncated to fit the 256-byte buffer and ends in a terminator.
    ERR_error_string_n(code, text.data(), text.size());
    return QString::fromUtf8(text.data());
}

QByteArray randomBytes(int count)
{
    QByteArray result(count, Qt::Uninitialized);
    if (RAND_bytes(bytes(result), count) != 1) {
        ERR_clear_error();
        // A failing random source is reported as corrupt, the category callers expect for it.
        throw BackupError::corrupt();
    }
    return result;
}

// PBKDF2-HMAC-SHA256 over the NFC form of the password, so that two spellings of
// the same text (precomposed or with combining marks) open the same file.
void deriveKey(const QString &password, const QByteArray &salt, int iterations, DerivedKey &key)
{
    QString normalised = password.normalized(QString::NormalizationForm_C);
    QByteArray passwordBytes = normalised.toUtf8();
    // Only the UTF-8 bytes fed to PBKDF2 are guarded here; the NFC string is handled below.
    WipeOnExit wipePassword(passwordBytes);
    // normalized() hands back the caller's own string when it is already NFC; only a
    // copy made here is ours to wipe.
    if (normalised.isDetached() && !normalised.isSharedWith(password) && !normalised.isEmpty())
        OPENSSL_cleanse(normalised.data(), normalised.size() * sizeof(QChar));

    const int ok = PKCS5_PBKDF2_HMAC(passwordBytes.constData(), int(passwordBytes.size()), bytes(salt),
                                     int(salt.size()), iterations, EVP_sha256(), keyLength, key.bytes.data());
    if (ok != 1) {
        ERR_clear_error();
        // Zeroes whatever PBKDF2 may have written before failing.
        OPENSSL_cleanse(key.bytes.data(), key.bytes.size());
        throw BackupError::corrupt();
    }
}

QByteArray encrypt(const DerivedKey &key, const QByteArray &nonce, const QByteArray &plaintext)
{
    // OpenSSL takes int lengths, and the output is the plaintext plus the 16-byte tag, so the
    // plaintext may be at most INT_MAX − 16 bytes.
    if (plaintext.size() > std::numeric_limits<int>::max() - tagLength)
        throw BackupEncryptionError(QStringLiteral("the data is too large"));
    // Clears the queue so lastOpenSslError reports this call's failure only.
    ERR_clear_error();
    CipherContext context;
    QByteArray sealed(plaintext.size() + tagLength, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    // The && chain stops at the first failing step. The first init picks the cipher so the IV
    // length can be set before the second init supplies key and nonce. GCM output matches the
    // input length, which the size check confirms before the tag is written behind it.
    const bool ok =
        context.get() != nullptr &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) == 1 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.bytes.data(), bytes(nonce)) == 1 &&
        EVP_EncryptUpdate(context.get(), bytes(sealed), &written, bytes(plaintext), int(plaintext.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), bytes(sealed) + written, &finalWritten) == 1 &&
        written + finalWritten == plaintext.size() &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagLength, bytes(sealed) + written + finalWritten) ==
            1;
    if (!ok)
        throw BackupEncryptionError(lastOpenSslError());
    return sealed;
}

// Any failure to authenticate or decrypt is reported the same way: the file does
// not open with this key.
QByteArray decrypt(const DerivedKey &key, const QByteArray &nonce, const QByteArray &sealed)
{
    // Callers check sealed has at least tagLength bytes, so this is zero or more.
    const qsizetype cipherLength = sealed.size() - tagLength;
    QByteArray plaintext(cipherLength, Qt::Uninitialized);
    QByteArray tag = sealed.right(tagLength);
    CipherContext context;
    int written = 0;
    int finalWritten = 0;
    const bool ok =
        context.get() != nullptr &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.bytes.data(), bytes(nonce)) == 1 &&
        EVP_DecryptUpdate(context.get(), bytes(plaintext), &written, bytes(sealed), int(cipherLength)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagLength, bytes(tag)) == 1 &&
        EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + written, &finalWritten) == 1 &&
        written + finalWritten == cipherLength;
    if (!ok) {
        ERR_clear_error();
        // Update has already written unauthenticated plaintext into this buffer, so it is zeroed
        // before the error leaves.
        BackupEnvelope::wipe(plaintext);
        throw BackupError::wrongPassword();
    }
    return plaintext;
}

// A JSON number that is a whole number, as a 64-bit integer.
std::optional<qint64> integerValue(const QJsonValue &value)
{
    // JSON numbers arrive as doubles; strings or booleans holding digits are rejected.
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() falls back to its default for fractions and out-of-range numbers;
    // two different defaults tell a fallback from a real value.
    const qint64 first = value.toInteger(0);
    // For 2.5 the calls give 0 and 1, so it is rejected; for 7 both give 7, so it is accepted.
    if (first != value.toInteger(1))
        return std::nullopt;
    return first;
}

std::optional<QString> stringValue(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Standard Base64 only: the RFC 4648 alphabet, "=" padding to a multiple of four,
// nothing else (no white space, no line breaks, no URL-safe letters).
std::optional<QByteArray> strictBase64(const QString &text)
{
    // Valid Base64 comes in groups of four: "QQ==" passes, "QQ=" does not.
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool letter =
            (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
        if (c == u'=') {
            ++padding;
        } else if (!letter || padding > 0) {
            return std::nullopt;
        }
    }
    // Three or more "=" cannot end a valid group.
    if (padding > 2)
        return std::nullopt;
    // The Qt decoder, told to abort on errors, rejects anything the scan above let through that is
    // still not valid Base64.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// Read on its own first, so a file from a later version is recognised before its other fields are
// demanded.
struct Header {
    QString format;
    qint64 version = 0;
};

// The fields as they stand in the file; salt, nonce and ciphertext are still Base64 text here.
struct Envelope {
    QString format;
    qint64 version = 0;
    QString kdf;
    qint64 iterations = 0;
    QString salt;
    QString nonce;
    QString ciphertext;
};

std::optional<Header> decodeHeader(const QJsonObject &object)
{
    const auto format = stringValue(object.value(QLatin1String("format")));
    const auto version = integerValue(object.value(QLatin1String("version")));
    if (!format || !version)
        return std::nullopt;
    return Header{*format, *version};
}

std::optional<Envelope> decodeEnvelope(const QJsonObject &object)
{
    // Every field is required with the right JSON type; one missing or mistyped field makes the
    // whole envelope nullopt.
    const auto header = decodeHeader(object);
    const auto kdf = stringValue(object.value(QLatin1String("kdf")));
    const auto iterations = integerValue(object.value(QLatin1String("iterations")));
    const auto salt = stringValue(object.value(QLatin1String("salt")));
    const auto nonce = stringValue(object.value(QLatin1String("nonce")));
    const auto ciphertext = stringValue(object.value(QLatin1String("ciphertext")));
    if (!header || !kdf || !iterations || !salt || !nonce || !ciphertext)
        return std::nullopt;
    return Envelope{header->format, header->version, *kdf, *iterations, *salt, *nonce, *ciphertext};
}

// Both bounds inclusive; applied both when sealing and when opening.
bool iterationsInRange(qint64 iterations)
{
    return iterations >= BackupEnvelope::minimumIterations && iterations <= BackupEnvelope::maximumIterations;
}

} // namespace

namespace BackupEnvelope {

// Counts grapheme clusters, not UTF-16 units: "abc" gives 3 boundaries and so 3, and "e" followed
// by a combining accent counts as 1.
int passwordLength(const QString &password)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, password);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QByteArray seal(const QByteArray &plaintext, const QString &password, int iterations)
{
    // Checked before any random bytes or key derivation are spent.
    if (passwordLength(password) < minimumPasswordLength)
        throw BackupError::passwordTooShort();
    if (!iterationsInRange(iterations))
        throw BackupError::corrupt();

    // A fresh salt and nonce for every call, so the same password and plaintext never give the
    // same file twice.
    const QByteArray salt = randomBytes(saltLength);
    const QByteArray nonce = randomBytes(nonceLength);
    DerivedKey key;
    deriveKey(password, salt, iterations, key);
    const QByteArray sealed = encrypt(key, nonce, plaintext);

    const QJsonObject envelope{
        {QLatin1String("format"), formatName},
        {QLatin1String("version"), currentVersion},
        {QLatin1String("kdf"), kdfName},
        {QLatin1String("iterations"), iterations},
        {QLatin1String("salt"), QString::fromLatin1(salt.toBase64())},
        {QLatin1String("nonce"), QString::fromLatin1(nonce.toBase64())},
        {QLatin1String("ciphertext"), QString::fromLatin1(sealed.toBase64())},
    };
    // toBase64 pads with "=" in the standard alphabet, which strictBase64 accepts on open.
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

QByteArray open(const QByteArray &file, const QString &password)
{
    // The size cap comes before the JSON is parsed.
    if (file.size() > maximumFileSize)
        throw BackupError::corrupt();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw BackupError::corrupt();
    const QJsonObject object = document.object();

    // The header alone first: a later version may lay out the rest differently,
    // and should still be reported as a later version.
    const auto header = decodeHeader(object);
    if (!header || header->format != formatName)
        throw BackupError::corrupt();
    // The version found is carried in the error.
    if (header->version != currentVersion)
        throw BackupError::unsupportedVersion(header->version);

    const auto envelope = decodeEnvelope(object);
    // Decodes the whole object, header fields included; an iteration count outside the range is
    // treated as corruption, not as a version difference.
    if (!envelope || envelope->kdf != kdfName || !iterationsInRange(envelope->iterations))
        throw BackupError::corrupt();
    const auto salt = strictBase64(envelope->salt);
    if (!salt || salt->size() != saltLength)
        throw BackupError::corrupt();
    const auto nonce = strictBase64(envelope->nonce);
    if (!nonce || nonce->size() != nonceLength)
        throw BackupError::corrupt();
    const auto sealed = strictBase64(envelope->ciphertext);
    // A blob of exactly the tag is allowed; it opens to an empty plaintext.
    if (!sealed || sealed->size() < tagLength)
        throw BackupError::corrupt();

    DerivedKey key;
    // Narrowed to int only after the range check has passed.
    deriveKey(password, *salt, int(envelope->iterations), key);
    return decrypt(key, *nonce, *sealed);
}

void wipe(QByteArray &bytes)
{
    // Writes through constData() so a shared buffer is zeroed in place rather than detached into a
    // fresh copy; every QByteArray sharing it sees the zeros. An empty buffer is not written to.
    if (!bytes.isEmpty())
        OPENSSL_cleanse(const_cast<char *>(bytes.constData()), size_t(bytes.size()));
    // The buffer is also left empty, so nothing reads the zeros back as data.
    bytes.clear();
}

} // namespace BackupEnvelope
