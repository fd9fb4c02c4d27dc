#include "codes/model/TOTP.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace {

// Whole seconds since 1970, rounded towards the past; an invalid instant counts as 1970.
qint64 floorSeconds(const QDateTime &instant)
{
    if (!instant.isValid())
        return 0;
    const qint64 msecs = instant.toMSecsSinceEpoch();
    qint64 seconds = msecs / 1000;
    if (msecs % 1000 < 0)
        --seconds;
    return seconds;
}

const char *digestName(OTPAlgorithm algorithm)
{
    switch (algorithm) {
    case OTPAlgorithm::sha1:
        return "SHA1";
    case OTPAlgorithm::sha256:
        return "SHA256";
    case OTPAlgorithm::sha512:
        return "SHA512";
    }
    return "SHA1";
}

// Fetching an implementation is a lookup through OpenSSL's provider tables; done once
// per process, it halves the cost of a code, which matters when a long list ticks.
EVP_MAC *hmac()
{
    static EVP_MAC *const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

// HMAC over `message` with `key`; false only when the crypto library fails.
bool computeHmac(OTPAlgorithm algorithm, const unsigned char *key, std::size_t keyLength,
                 const std::array<unsigned char, 8> &message, std::array<unsigned char, EVP_MAX_MD_SIZE> &mac,
                 std::size_t &macLength)
{
    EVP_MAC *implementation = hmac();
    if (!implementation)
        return false;
    EVP_MAC_CTX *context = EVP_MAC_CTX_new(implementation);
    if (!context)
        return false;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char *>(digestName(algorithm)), 0),
        OSSL_PARAM_construct_end(),
    };
    const bool ok = EVP_MAC_init(context, key, keyLength, params) == 1 &&
                    EVP_MAC_update(context, message.data(), message.size()) == 1 &&
                    EVP_MAC_final(context, mac.data(), &macLength, mac.size()) == 1;
    // Freeing the context also wipes the key schedule it held.
    EVP_MAC_CTX_free(context);
    return ok;
}

} // namespace

namespace TOTP {

QString code(const QByteArray &secret, const QDateTime &instant, OTPAlgorithm algorithm, qint64 digits, qint64 period)
{
    const qint64 d = std::clamp<qint64>(digits, 1, 10);
    const qint64 p = qMax<qint64>(1, period);
    // floor(seconds / p) equals floor(floor(seconds) / p) for a whole p, so the counter
    // is computed in integers: exact, and free of overflow for any instant.
    const qint64 seconds = floorSeconds(instant);
    const quint64 counter = seconds < 0 ? 0 : quint64(seconds / p);

    std::array<unsigned char, 8> message{};
    for (int i = 0; i < 8; ++i)
        message[std::size_t(i)] = static_cast<unsigned char>(counter >> (56 - 8 * i));

    // A zero-length key still needs a valid pointer for OpenSSL to accept it.
    static const unsigned char emptyKey = 0;
    const auto *key = secret.isEmpty() ? &emptyKey : reinterpret_cast<const unsigned char *>(secret.constData());

    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    std::size_t macLength = 0;
    const bool computed = computeHmac(algorithm, key, std::size_t(secret.size()), message, mac, macLength);
    if (!computed || macLength < 20) {
        // Only a broken crypto library gets here; a made-up code would be worse than none.
        OPENSSL_cleanse(mac.data(), mac.size());
        throw std::runtime_error("HMAC computation failed");
    }

    const std::size_t offset = mac[macLength - 1] & 0x0f;
    quint32 number = (quint32(mac[offset]) << 24) | (quint32(mac[offset + 1]) << 16) | (quint32(mac[offset + 2]) << 8) |
                     quint32(mac[offset + 3]);
    number &= 0x7fffffffU;
    OPENSSL_cleanse(mac.data(), mac.size());

    if (d <= 9) {
        quint32 modulus = 1;
        for (qint64 i = 0; i < d; ++i)
            modulus *= 10;
        number %= modulus;
    }
    return QString::number(number).rightJustified(int(d), QLatin1Char('0'));
}

} // namespace TOTP
