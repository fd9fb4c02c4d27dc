#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

// Strict reading of the platforms' wire records: a missing required key, or any key of
// the wrong JSON type, throws JsonShapeError (which DeployHTTP turns into
// invalidResponse). Optional keys may be missing or null; unknown keys are ignored.
class JsonShapeError : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "unexpected JSON shape"; }
};

namespace DeployJson {

[[nodiscard]] QJsonObject object(const QJsonValue &value);
[[nodiscard]] QJsonArray array(const QJsonValue &value);

[[nodiscard]] QString string(const QJsonObject &object, const QString &key);
[[nodiscard]] std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
[[nodiscard]] double number(const QJsonObject &object, const QString &key);
[[nodiscard]] std::optional<double> optionalNumber(const QJsonObject &object, const QString &key);
[[nodiscard]] bool boolean(const QJsonObject &object, const QString &key);
[[nodiscard]] std::optional<bool> optionalBoolean(const QJsonObject &object, const QString &key);
[[nodiscard]] QJsonObject object(const QJsonObject &object, const QString &key);
[[nodiscard]] std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key);
[[nodiscard]] QJsonArray array(const QJsonObject &object, const QString &key);
[[nodiscard]] std::optional<QJsonArray> optionalArray(const QJsonObject &object, const QString &key);

} // namespace DeployJson
