/*
 * Converts a tile layout to and from compact JSON and merges a decoded layout with the canonical
 * switch list. A caller decodes the stored bytes, passes the result (or an empty list) to
 * reconcile along with the canonical order and the default-enabled ids, and encodes the merged
 * list to store it. Decode and encode share the two key constants, so a list encoded here decodes
 * back to the same list.
 */
#include "core/SwitchConfigReconciler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QLatin1String kIdKey("id");
const QLatin1String kIsEnabledKey("isEnabled");

} // namespace

std::optional<QList<SwitchConfig>> SwitchConfigReconciler::decodeSavedConfigs(const QByteArray &data)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // Malformed JSON and a top-level object or scalar both give none. This lets the caller tell an
    // unreadable value from an empty array, which decodes to an empty list.
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;

    // Every element is checked before any is kept, so one bad element fails the list.
    const QJsonArray elements = document.array();
    QList<SwitchConfig> result;
    result.reserve(elements.size());
    for (const QJsonValue &element : elements) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        const QJsonValue id = object.value(kIdKey);
        const QJsonValue isEnabled = object.value(kIsEnabledKey);
        // A missing key reads as undefined, so it fails here just like a wrong type. An
        // "isEnabled" of 0 or 1 is a number, not a bool, so it fails too.
        if (!id.isString() || !isEnabled.isBool())
            return std::nullopt;
        // A switch that no longer exists is dropped without failing the others.
        if (const auto switchID = SwitchIDs::fromRawValue(id.toString()))
            result.append(SwitchConfig{*switchID, isEnabled.toBool()});
    }
    return result;
}

QByteArray SwitchConfigReconciler::encodeConfigs(const QList<SwitchConfig> &configs)
{
    QJsonArray elements;
    for (const SwitchConfig &config : configs) {
        elements.append(QJsonObject{
            {kIdKey, SwitchIDs::rawValue(config.id)},
            {kIsEnabledKey, config.isEnabled},
        });
    }
    return QJsonDocument(elements).toJson(QJsonDocument::Compact);
}

QList<SwitchConfig> SwitchConfigReconciler::reconcile(const QList<SwitchConfig> &saved,
                                                      const QList<SwitchID> &canonical,
                                                      const QList<SwitchID> &defaultEnabled)
{
    QList<SwitchConfig> result;
    // First run: every canonical switch in canonical order, shown only if defaultEnabled names it.
    // With the starters as defaultEnabled, hideDesktopIcons comes first but hidden.
    if (saved.isEmpty()) {
        for (SwitchID id : canonical)
            result.append(SwitchConfig{id, defaultEnabled.contains(id)});
        return result;
    }

    // A saved list naming a switch twice keeps both entries; the store never writes one.
    for (const SwitchConfig &config : saved) {
        // Saved entries for switches outside canonical are dropped; the rest keep their saved
        // order and flag.
        if (canonical.contains(config.id))
            result.append(config);
    }
    // A snapshot of the kept entries, so the check below looks only at what the saved list named
    // and not at switches appended during this loop.
    const QList<SwitchConfig> kept = result;
    for (SwitchID id : canonical) {
        const bool named = std::any_of(kept.cbegin(), kept.cend(), [id](const SwitchConfig &c) { return c.id == id; });
        if (!named)
            result.append(SwitchConfig{id, id != SwitchID::deploys});
    }
    return result;
}
