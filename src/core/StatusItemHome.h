#pragma once

#include "platform/ProvidedSingleton.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Where the status item is, for the views that tell the user where to find Varnelo. This
// desktop has no menu bar: the item is an icon in the tray where a tray holds it, and
// otherwise stands alone as the status strip. The app delegate follows the status item
// and is the only writer.
class StatusItemHome : public QObject, public ProvidedSingleton<StatusItemHome>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "tray" (an icon in the system tray), "stripAtTopRight" (the strip, where the desktop puts
    // windows where they ask), or "stripWindow" (the strip, wherever the compositor put it).
    Q_PROPERTY(QString place READ placeName NOTIFY placeChanged)
    Q_PROPERTY(bool isTray READ isTray NOTIFY placeChanged)
    // The place as a heading: "Tray" or "Status Strip".
    Q_PROPERTY(QString title READ title NOTIFY placeChanged)

public:
    enum class Place { tray, stripAtTopRight, stripWindow };

    explicit StatusItemHome(Place place, QObject *parent = nullptr);

    [[nodiscard]] Place place() const { return m_place; }
    void setPlace(Place place);

    [[nodiscard]] QString placeName() const;
    [[nodiscard]] bool isTray() const { return m_place == Place::tray; }
    [[nodiscard]] QString title() const;

Q_SIGNALS:
    void placeChanged();

private:
    Place m_place;
};
