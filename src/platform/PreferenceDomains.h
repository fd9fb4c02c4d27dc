#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// Read access to other applications' preference domains (not the app's own
// preferences). This answers only the raw stored value; what counts as a Boolean
// or a string is decided once, above it, by DefaultsReader.
class PreferenceDomains
{
public:
    virtual ~PreferenceDomains() = default;

    // The value stored under `key` in `domain` for the current user, re-read so a
    // value another process wrote a moment ago is seen. Strings come as QString,
    // numbers and Booleans as numeric QVariants, other kinds as whatever fits; none
    // when the key is absent or unreadable. Safe from any thread.
    [[nodiscard]] virtual std::optional<QVariant> copyValue(const QString &domain, const QString &key) const = 0;

    // The domains the app reads: the platform's, unless a test installed its own.
    [[nodiscard]] static std::shared_ptr<const PreferenceDomains> current();
    // Makes current() answer `domains`; nullptr puts the platform's back.
    static void install(std::shared_ptr<const PreferenceDomains> domains);
};
