#pragma once

#include <QJsonObject>
#include <QString>

// The running application's version, read from its info resource on every use.
class AppVersion
{
public:
    // "CFBundleShortVersionString", or "dev" when missing or not text.
    [[nodiscard]] static QString shortVersion();
    // "CFBundleVersion", or "0" when missing or not text.
    [[nodiscard]] static QString build();

    // The whole info dictionary; empty when the resource is missing or unreadable.
    [[nodiscard]] static QJsonObject info();
    // Pure lookup used by the two getters, so the fallbacks can be checked on any dictionary.
    [[nodiscard]] static QString text(const QJsonObject &info, const QString &key, const QString &fallback);
};
