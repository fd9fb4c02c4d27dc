#pragma once

#include "core/KeyedPreference.h"

#include <QtQml/qqmlregistration.h>

// One Boolean of the app's preferences, for a view that follows it:
//     BoolPreference { preferences: AppPreferences; key: "onboarding.highlightRows.v1"; defaultValue: false }
// `value` is defaultValue while the key holds no Boolean, and follows changes made
// elsewhere in the process.
class BoolPreference : public KeyedPreference
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool defaultValue READ defaultValue WRITE setDefaultValue NOTIFY defaultValueChanged)
    Q_PROPERTY(bool value READ value NOTIFY valueChanged)

public:
    explicit BoolPreference(QObject *parent = nullptr);

    [[nodiscard]] bool defaultValue() const { return m_defaultValue; }
    void setDefaultValue(bool defaultValue);
    [[nodiscard]] bool value() const { return m_value; }

Q_SIGNALS:
    void defaultValueChanged();
    void valueChanged();

private:
    void reload() override;

    bool m_defaultValue = false;
    bool m_value = false;
};
