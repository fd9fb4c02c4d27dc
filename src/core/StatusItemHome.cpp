/*
 * Holds the status item's place and derives the texts views read from it; setPlace emits
 * placeChanged only on a real change, and all three properties notify through it.
 */
#include "core/StatusItemHome.h"

StatusItemHome::StatusItemHome(Place place, QObject *parent)
    : QObject(parent)
    , m_place(place)
{}

void StatusItemHome::setPlace(Place place)
{
    if (m_place == place)
        return;
    m_place = place;
    Q_EMIT placeChanged();
}

QString StatusItemHome::placeName() const
{
    switch (m_place) {
    case Place::tray:
        break;
    case Place::stripAtTopRight:
        return QStringLiteral("stripAtTopRight");
    case Place::stripWindow:
        return QStringLiteral("stripWindow");
    }
    // Also reached for tray.
    return QStringLiteral("tray");
}

QString StatusItemHome::title() const
{
    return isTray() ? QStringLiteral("Tray") : QStringLiteral("Status Strip");
}
