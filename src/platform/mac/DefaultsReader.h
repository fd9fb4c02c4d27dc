#pragma once

#include <QString>

#include <optional>

// Reads values from other applications' preference domains. Reading never fails:
// every problem gives none.
class DefaultsReader
{
public:
    // The domain of preferences that apply to any application (the interface
    // style, for one).
    static inline const QString globalDomain = QStringLiteral("kCFPreferencesAnyApplication");

    // The value if it is a string; none otherwise or when absent.
    [[nodiscard]] static std::optional<QString> readString(const QString &domain, const QString &key);
    // A number (a stored Boolean included) is true when non-zero. A string counts
    // only as a whole, lower-cased: "1", "true", "yes" or "0", "false", "no". Anything
    // else, or an absent key, gives none.
    [[nodiscard]] static std::optional<bool> readBool(const QString &domain, const QString &key);
};
