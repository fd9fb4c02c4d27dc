#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One string of the standard preferences, for a view that shows and writes it:
//     StringPreference { id: stored; key: "panel.expandedStatus" }
// `value` is the empty text while the key holds no string, and follows changes made
// elsewhere in the process.
class StringPreference : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit StringPreference(QObject *parent = nullptr);

    [[nodiscard]] QString key() const { return m_key; }
    void setKey(const QString &key);
    [[nodiscard]] QString value() const { return m_value; }
    // Stores the text under the key.
    void setValue(const QString &value);

Q_SIGNALS:
    void keyChanged();
    void valueChanged();

private:
    void reload();

    QString m_key;
    QString m_value;
};
