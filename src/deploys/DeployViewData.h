#pragma once

#include "deploys/Deployment.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One deployment as its row shows it; every text is decided here, the view only draws.
struct DeploymentRowData {
    Q_GADGET
    QML_VALUE_TYPE(deploymentRowData)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString appName MEMBER appName CONSTANT)
    Q_PROPERTY(QString detail MEMBER detail CONSTANT)
    Q_PROPERTY(QString tagText MEMBER tagText CONSTANT)
    // "done", "failed", "cancelled", "building" or "queued": picks the colours.
    Q_PROPERTY(QString tone MEMBER tone CONSTANT)
    Q_PROPERTY(QString help MEMBER help CONSTANT)
    Q_PROPERTY(bool hasTime READ hasTime CONSTANT)

public:
    DeploymentRowData() = default;
    explicit DeploymentRowData(const Deployment &deployment);

    // "Netlify · 3f2a9c1 · Fix typo": the platform, the short commit and the commit title.
    [[nodiscard]] static QString detailText(const Deployment &deployment);

    [[nodiscard]] bool hasTime() const { return createdAt.has_value(); }
    // The elapsed time of a running deployment, the age of a finished one; empty without a date.
    Q_INVOKABLE [[nodiscard]] QString timeText(const QDateTime &now) const;

    QString id;
    QString appName;
    QString detail;
    QString tagText;
    QString tone;
    QString help;
    bool isFinished = false;
    std::optional<QDateTime> createdAt;

    bool operator==(const DeploymentRowData &) const = default;
};

// A platform whose last poll failed, as its line shows it.
struct DeployErrorLine {
    Q_GADGET
    QML_VALUE_TYPE(deployErrorLine)
    Q_PROPERTY(QString platform MEMBER platform CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)

public:
    // The platform's stored value, a stable key for the view.
    QString platform;
    QString message;
    // "<platform>: <message>"
    QString text;

    bool operator==(const DeployErrorLine &) const = default;
};

Q_DECLARE_METATYPE(DeploymentRowData)
Q_DECLARE_METATYPE(DeployErrorLine)
