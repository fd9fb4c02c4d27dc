#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One Boolean of the standard preferences, for a view that follows it:
//     BoolPreference { key: "onboarding.highlightRows.v1"; defaultValue: false }
// `value` is defaultValue while the key holds no Boolean, and follows changes made
// elsewhere in the process.
class BoolPreference : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool defaultValue READ defaultValue WRITE setDefaultValue NOTIFY defaultValueChanged)
    Q_PROPERTY(bool value READ value NOTIFY valueChanged)

public:
    explicit BoolPreference(QObject *parent = nullptr);

    [[nodiscard]] QString key() const { return m_key; }
    void setKey(const QString &key);
    [[nodiscard]] bool defaultValue() const { return m_defaultValue; }
    void setDefaultValue(bool defaultValue);
    [[nodiscard]] bool value() const { return m_value; }

Q_SIGNALS:
    void keyChanged();
    void defaultValueChanged();
    void valueChanged();

private:
    void reload();

    QString m_key;
    bool m_defaultValue = false;
    bool m_value = false;
};
