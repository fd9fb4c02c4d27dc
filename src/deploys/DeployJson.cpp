/*
 * Reads typed values out of platform JSON and throws JsonShapeError when a value is missing where
 * required or has the wrong type. A missing key and null count alike: the required readers throw
 * on both and the optional ones return none. A present value of the wrong type throws in both
 * forms. Lookups of an object or array by key reuse the value-level checks.
 */
#include "deploys/DeployJson.h"

namespace {

// The value under `key`; none when missing or null.
std::optional<QJsonValue> present(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Null counts as missing, so {"url": null} gives none from optionalString and a throw from
    // string.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

QJsonValue required(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        throw JsonShapeError();
    return *value;
}

} // namespace

namespace DeployJson {

QJsonObject object(const QJsonValue &value)
{
    if (!value.isObject())
        throw JsonShapeError();
    return value.toObject();
}

QJsonArray array(const QJsonValue &value)
{
    if (!value.isArray())
        throw JsonShapeError();
    return value.toArray();
}

QString string(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = required(object, key);
    if (!value.isString())
        throw JsonShapeError();
    return value.toString();
}

std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        throw JsonShapeError();
    return value->toString();
}

double number(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = required(object, key);
    // isDouble holds for every JSON number, whole numbers included, while a string of digits such
    // as "5" throws.
    if (!value.isDouble())
        throw JsonShapeError();
    return value.toDouble();
}

std::optional<double> optionalNumber(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        throw JsonShapeError();
    return value->toDouble();
}

bool boolean(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = required(object, key);
    if (!value.isBool())
        throw JsonShapeError();
    return value.toBool();
}

std::optional<bool> optionalBoolean(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isBool())
        throw JsonShapeError();
    return value->toBool();
}

QJsonObject object(const QJsonObject &object, const QString &key)
{
    // A missing or null key and a non-object value both throw.
    return DeployJson::object(required(object, key));
}

std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    // A present value that is not an object throws even in the optional form.
    return DeployJson::object(*value);
}

QJsonArray array(const QJsonObject &object, const QString &key)
{
    return DeployJson::array(required(object, key));
}

std::optional<QJsonArray> optionalArray(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    return DeployJson::array(*value);
}

} // namespace DeployJson
