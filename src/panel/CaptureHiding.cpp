/*
 * Maps the hidden flag onto the host window's sharing type through the system's
 * WindowCaptureExclusion: none while hidden, readOnly otherwise. Both setHidden and entering a
 * window call apply, so the type is set whichever comes first.
 */
#include "panel/CaptureHiding.h"

#include "platform/WindowCaptureExclusion.h"

#include <QQuickWindow>

CaptureHiding::CaptureHiding(QQuickItem *parent)
    : QQuickItem(parent)
{}

void CaptureHiding::setHidden(bool hidden)
{
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    // Without a window this does nothing; itemChange applies the type once the item enters one.
    apply();
    Q_EMIT hiddenChanged();
}

bool CaptureHiding::isEnforced() const
{
    return WindowCaptureExclusion::system().isEnforced();
}

void CaptureHiding::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // Leaving a window gives a null window here, so that window keeps its last type.
    if (change == ItemSceneChange && data.window)
        apply();
}

void CaptureHiding::apply()
{
    if (QQuickWindow *host = window()) {
        WindowCaptureExclusion::system().setSharingType(*host, m_hidden
                                                                   ? WindowCaptureExclusion::SharingType::none
                                                                   : WindowCaptureExclusion::SharingType::readOnly);
    }
}
