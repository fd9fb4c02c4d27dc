/*
 * Converts OTPAlgorithm to and from its stored lower-case text, case-sensitively; an unknown text
 * gives none.
 */
#include "codes/model/OTPAlgorithm.h"

namespace OTPAlgorithms {

QString rawValue(OTPAlgorithm algorithm)
{
    switch (algorithm) {
    case OTPAlgorithm::sha1:
        return QStringLiteral("sha1");
    case OTPAlgorithm::sha256:
        return QStringLiteral("sha256");
    case OTPAlgorithm::sha512:
        return QStringLiteral("sha512");
    }
    // Reached only for a value outside the three enumerators, which yields empty text.
    return {};
}

std::optional<OTPAlgorithm> fromRawValue(const QString &rawValue)
{
    if (rawValue == QLatin1String("sha1"))
        return OTPAlgorithm::sha1;
    if (rawValue == QLatin1String("sha256"))
        return OTPAlgorithm::sha256;
    if (rawValue == QLatin1String("sha512"))
        return OTPAlgorithm::sha512;
    return std::nullopt;
}

} // namespace OTPAlgorithms
