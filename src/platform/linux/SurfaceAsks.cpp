/*
 * Keeps one extension object per window and name as a child QObject of the window, so findChild()
 * finds it again and the window deletes it along with itself. keep() lets go of any earlier object
 * before storing the new one. forget() runs the release callback and clears all three fields when
 * the window is hidden or its surface is about to be destroyed, so objectFor() answers null until
 * keep() is called again.
 */
#include "platform/linux/SurfaceAsks.h"

#include <QPlatformSurfaceEvent>
#include <QWindow>

SurfaceAsks::SurfaceAsks(QWindow *window)
    : QObject(window)
{
    // Hidden, the window has lost its surface; so it has once its native window goes.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            forget();
    });
    window->installEventFilter(this);
}

SurfaceAsks *SurfaceAsks::of(QWindow *window, const QString &name)
{
    // The name keeps the records of different extensions apart on the same window.
    if (auto *kept = window->findChild<SurfaceAsks *>(name, Qt::FindDirectChildrenOnly))
        return kept;
    auto *made = new SurfaceAsks(window);
    made->setObjectName(name);
    return made;
}

void *SurfaceAsks::objectFor(const void *surface) const
{
    // A null surface never matches, not even the null that forget() leaves behind.
    return surface != nullptr && surface == m_surface ? m_object : nullptr;
}

void SurfaceAsks::keep(const void *surface, void *object, std::function<void(void *)> release)
{
    forget();
    m_surface = surface;
    m_object = object;
    m_release = std::move(release);
}

bool SurfaceAsks::eventFilter(QObject *watched, QEvent *event)
{
    // The event arrives before the surface goes, so release still runs while it exists.
    if (event->type() == QEvent::PlatformSurface && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
                                                        QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        forget();
    return QObject::eventFilter(watched, event);
}

void SurfaceAsks::forget()
{
    if (m_object != nullptr && m_release)
        m_release(m_object);
    m_surface = nullptr;
    m_object = nullptr;
    m_release = nullptr;
}
