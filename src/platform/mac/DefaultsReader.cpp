/*
 * Both readers copy the value from the current PreferenceDomains and then narrow it by the
 * QVariant's type id. Any type they do not handle gives none, and QVariant is never allowed to
 * convert it loosely.
 */
#include "platform/mac/DefaultsReader.h"

#include "platform/PreferenceDomains.h"

#include <QVariant>

std::optional<QString> DefaultsReader::readString(const QString &domain, const QString &key)
{
    const std::optional<QVariant> value = PreferenceDomains::current()->copyValue(domain, key);
    // A stored number does not become text here: only a value that is already a QString type
    // yields a result.
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

std::optional<bool> DefaultsReader::readBool(const QString &domain, const QString &key)
{
    const std::optional<QVariant> value = PreferenceDomains::current()->copyValue(domain, key);
    if (!value)
        return std::nullopt;

    switch (value->typeId()) {
    case QMetaType::Bool:
        return value->toBool();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        // Signed kinds are read through toLongLong and unsigned kinds through toULongLong, so a
        // stored -1 gives true and 0 gives false.
        return value->toLongLong() != 0;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value->toULongLong() != 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return value->toDouble() != 0.0;
    case QMetaType::QString: {
        // Lower-casing first lets "YES" or "True" match. " yes" with a space gives none, because
        // the text is not trimmed.
        const QString text = value->toString().toLower();
        if (text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes"))
            return true;
        if (text == QLatin1String("0") || text == QLatin1String("false") || text == QLatin1String("no"))
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}
