#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether the panel is on screen. The panel window's controller is the only writer;
// the views in it observe it (the codes tick only while it is true).
class PanelPresence : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the status panel controller")
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)

public:
    using QObject::QObject;

    [[nodiscard]] bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible);

Q_SIGNALS:
    void isVisibleChanged();

private:
    bool m_isVisible = false;
};
