/*
 * Reads version fields from the embedded JSON info resource, parsing it again on every call. A
 * missing or unreadable resource, or JSON that is not an object, gives an empty object, so every
 * lookup falls back.
 */
#include "core/AppVersion.h"

#include <QFile>
#include <QJsonDocument>

QJsonObject AppVersion::info()
{
    QFile file(QStringLiteral(":/varnelo/Info.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString AppVersion::text(const QJsonObject &info, const QString &key, const QString &fallback)
{
    const QJsonValue value = info.value(key);
    // An empty string counts as missing, so "" also yields the fallback.
    return value.isString() && !value.toString().isEmpty() ? value.toString() : fallback;
}

QString AppVersion::shortVersion()
{
    return text(info(), QStringLiteral("CFBundleShortVersionString"), QStringLiteral("dev"));
}

QString AppVersion::build()
{
    return text(info(), QStringLiteral("CFBundleVersion"), QStringLiteral("0"));
}
