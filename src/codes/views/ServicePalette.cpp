/*
 * Pure helpers behind an account's tile. letter takes the first grapheme of the issuer or display
 * name. hex tries three colours in turn: the stored text when color() accepts it, a brand named by
 * a whole word of the issuer, then a swatch picked by a 16-bit hash. color() reads six hex places
 * the way an unsigned integer parse does.
 */
#include "codes/views/ServicePalette.h"

#include <QTextBoundaryFinder>

#include <array>
#include <utility>

namespace {

// Whole words of an issuer that name a brand, in the order they are tried.
const std::array<std::pair<const char *, const char *>, 8> kBrands{{
    {"google", "4285F4"},
    {"github", "24292F"},
    {"cloudflare", "F38020"},
    {"stripe", "635BFF"},
    {"aws", "FF9900"},
    {"amazon", "FF9900"},
    {"microsoft", "00A4EF"},
    {"apple", "1D1D1F"},
}};

// Only ASCII 0-9, a-f and A-F.
bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

const QStringList &ServicePalette::swatches()
{
    static const QStringList list{
        QStringLiteral("2F7BFF"), QStringLiteral("34C759"), QStringLiteral("FF9500"), QStringLiteral("FF3B30"),
        QStringLiteral("AF52DE"), QStringLiteral("FF2D55"), QStringLiteral("5AC8FA"), QStringLiteral("8E8E93"),
    };
    return list;
}

QString ServicePalette::letter(const OTPAccount &account)
{
    return letter(account.issuer, account.displayName());
}

QString ServicePalette::letter(const QString &issuer, const QString &displayName)
{
    const QString &source = issuer.isEmpty() ? displayName : issuer;
    if (source.isEmpty())
        return QStringLiteral("?");
    // One user-perceived character: an accent written as its own mark, or an emoji made
    // of several code points, stays whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, source);
    const qsizetype end = finder.toNextBoundary();
    // A source with no boundary after its start is taken whole; "é" written as "e" plus a
    // combining accent gives end 2, so both are kept.
    return source.left(end > 0 ? end : source.size()).toUpper();
}

QString ServicePalette::hex(const OTPAccount &account)
{
    return hex(account.colorHex, account.issuer, account.accountName);
}

QString ServicePalette::hex(const std::optional<QString> &colorHex, const QString &issuer, const QString &accountName)
{
    // Returned as stored, with any "#" or sign, not rewritten.
    if (colorHex && color(*colorHex))
        return *colorHex;
    if (std::optional<QString> brand = brandHex(issuer))
        return *brand;
    // The hash wraps to 16 bits at each step. For issuer "a" and account "b": 97, then 97 * 31 +
    // 98 = 3105, and 3105 % 8 = 1 picks "34C759". Issuer "ab" with no account name hashes the
    // same.
    quint16 hash = 0;
    for (char32_t scalar : (issuer + accountName).toUcs4())
        hash = quint16(hash * 31u + scalar);
    return swatches().at(hash % 8);
}

std::optional<QString> ServicePalette::brandHex(const QString &issuer)
{
    QStringList words;
    QString word;
    // Lower-cased before splitting, so "GitHub" matches; any character that is not a letter or
    // number splits words, so "AWS-Console" gives "aws" and "console".
    for (char32_t scalar : issuer.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(scalar)) {
            word += QString::fromUcs4(&scalar, 1);
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        words.append(word);
    // Table order decides ties: "Google Cloudflare" gets Google's colour.
    for (const auto &[brand, colour] : kBrands) {
        if (words.contains(QLatin1String(brand)))
            return QString::fromLatin1(colour);
    }
    return std::nullopt;
}

std::optional<QColor> ServicePalette::color(const QString &hex)
{
    // "#" is stripped before the length check, so "#2F7BFF" passes with its six digits.
    const QString digits = hex.startsWith(QLatin1Char('#')) ? hex.mid(1) : hex;
    if (digits.size() != 6)
        return std::nullopt;
    QStringView rest(digits);
    bool negative = false;
    // A sign takes one of the six places, leaving five digits: "-00000" is black, "-00001" is
    // refused.
    if (rest.front() == QLatin1Char('+') || rest.front() == QLatin1Char('-')) {
        negative = rest.front() == QLatin1Char('-');
        rest = rest.mid(1);
    }
    quint32 value = 0;
    for (QChar c : rest) {
        if (!isHexDigit(c))
            return std::nullopt;
        value = value * 16 + quint32(QString(c).toUInt(nullptr, 16));
    }
    // An unsigned number may carry a minus sign only in front of zero.
    if (negative && value != 0)
        return std::nullopt;
    // "2F7BFF" reads as 0x2F7BFF: red 47, green 123, blue 255.
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}
