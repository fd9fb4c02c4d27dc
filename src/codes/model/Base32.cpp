#include "codes/model/Base32.h"

#include "codes/model/OTPImportError.h"

#include <openssl/crypto.h>

#include <array>

namespace {

// Each byte's symbol value, or -1 for a byte outside the alphabet.
constexpr std::array<qint8, 256> symbolValues = [] {
    std::array<qint8, 256> values{};
    values.fill(-1);
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    for (int i = 0; i < 32; ++i)
        values[std::size_t(static_cast<unsigned char>(alphabet[i]))] = qint8(i);
    return values;
}();

} // namespace

namespace Base32 {

QByteArray decode(const QString &text)
{
    QString symbols = text.toUpper();
    symbols.remove(QLatin1Char(' '));
    symbols.remove(QLatin1Char('-'));
    symbols.remove(QLatin1Char('='));
    if (symbols.isEmpty())
        return {};

    QByteArray utf8 = symbols.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size() * 5 / 8 + 1);
    quint32 buffer = 0;
    int bitCount = 0;
    bool valid = true;
    for (const char c : std::as_const(utf8)) {
        const qint8 value = symbolValues[std::size_t(static_cast<unsigned char>(c))];
        if (value < 0) {
            valid = false;
            break;
        }
        // Only the bits not yet emitted matter; keeping fewer than 13 avoids overflow.
        buffer = ((buffer << 5) | quint32(value)) & 0x1fffU;
        bitCount += 5;
        if (bitCount >= 8) {
            bytes.append(char((buffer >> (bitCount - 8)) & 0xffU));
            bitCount -= 8;
        }
    }
    // The typed key is a secret too: leave no copy of it behind.
    OPENSSL_cleanse(utf8.data(), std::size_t(utf8.size()));
    OPENSSL_cleanse(symbols.data(), std::size_t(symbols.size()) * sizeof(QChar));
    if (!valid) {
        OPENSSL_cleanse(bytes.data(), std::size_t(bytes.size()));
        throw OTPImportError(OTPImportError::Kind::invalidKey);
    }
    return bytes;
}

} // namespace Base32
