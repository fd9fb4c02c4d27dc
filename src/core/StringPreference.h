#pragma once

#include "core/KeyedPreference.h"

#include <QtQml/qqmlregistration.h>

// One string of the app's preferences, for a view that shows and writes it:
//     StringPreference { id: stored; preferences: AppPreferences; key: "panel.expandedStatus" }
// `value` is the empty text while the key holds no string, and follows changes made
// elsewhere in the process.
class StringPreference : public KeyedPreference
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit StringPreference(QObject *parent = nullptr);

    [[nodiscard]] QString value() const { return m_value; }
    // Stores the text under the key.
    void setValue(const QString &value);

Q_SIGNALS:
    void valueChanged();

private:
    void reload() override;

    QString m_value;
};
