/*
 * Converts switch layouts to and from text entries of an id's raw value, a colon and "on" or
 * "off". Tests can then write expected layouts as string lists and compare them readably.
 */
#pragma once

#include "core/SwitchConfig.h"
#include "core/SwitchID.h"

#include <QList>
#include <QStringList>

// Layouts written as "darkMode:on" / "mirror:off", so a failed comparison reads plainly.
inline QStringList describe(const QList<SwitchConfig> &configs)
{
    QStringList result;
    for (const SwitchConfig &config : configs)
        result.append(SwitchIDs::rawValue(config.id) +
                      (config.isEnabled ? QStringLiteral(":on") : QStringLiteral(":off")));
    return result;
}

inline QList<SwitchConfig> configsFrom(const QStringList &described)
{
    QList<SwitchConfig> result;
    for (const QString &entry : described) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        const auto id = SwitchIDs::fromRawValue(parts.at(0));
        // Each entry must name a known id and hold exactly one colon, so "mirror" or "a:b:c" fail
        // this check.
        Q_ASSERT(id && parts.size() == 2);
        // Any second part other than exactly "on", such as "On", gives a disabled switch.
        result.append(SwitchConfig{*id, parts.at(1) == QLatin1String("on")});
    }
    return result;
}
