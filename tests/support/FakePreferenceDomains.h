#pragma once

#include "platform/PreferenceDomains.h"

#include <QHash>
#include <QStringList>

// Other applications' preferences as a test sets them, keyed "domain/key". Every
// key asked for is remembered, in order, whether or not it is stored.
class FakePreferenceDomains : public PreferenceDomains
{
public:
    explicit FakePreferenceDomains(QHash<QString, QVariant> values = {})
        : m_values(std::move(values))
    {}

    void set(const QString &domain, const QString &key, const QVariant &value)
    {
        m_values.insert(domain + QLatin1Char('/') + key, value);
    }

    [[nodiscard]] std::optional<QVariant> copyValue(const QString &domain, const QString &key) const override
    {
        const QString path = domain + QLatin1Char('/') + key;
        asked.append(path);
        const auto it = m_values.constFind(path);
        if (it == m_values.cend())
            return std::nullopt;
        return *it;
    }

    mutable QStringList asked;

private:
    QHash<QString, QVariant> m_values;
};
