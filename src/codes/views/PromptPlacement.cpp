/*
 * Keeps a prompt window placed beside the window it is asked over, and tells when a window has
 * first reached the screen. PromptPlacement follows the position and size of both windows and, on
 * each change, works out the prompt's frame position with DesktopWindows::placedInRoom, applying
 * it only when it differs from the last one applied. ExposureWatch emits settled once, on
 * whichever comes first: a later expose, hiding, destruction, or its single-shot limit.
 */
#include "codes/views/PromptPlacement.h"

#include "platform/DesktopWindows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

PromptPlacement::PromptPlacement(QWindow &prompt, QWindow &over, Room room)
    : QObject(&prompt)
    , m_prompt(prompt)
    , m_over(&over)
    , m_room(std::move(room))
{
    // Connected to this object, so each connection ends with the prompt.
    for (QWindow *moving : {&over, &prompt}) {
        // The prompt's own size changes count too, because its outer size, frame included, feeds
        // the placing.
        connect(moving, &QWindow::xChanged, this, &PromptPlacement::place);
        connect(moving, &QWindow::yChanged, this, &PromptPlacement::place);
        connect(moving, &QWindow::widthChanged, this, &PromptPlacement::place);
        connect(moving, &QWindow::heightChanged, this, &PromptPlacement::place);
    }
}

void PromptPlacement::place()
{
    // m_over is a QPointer: once that window is destroyed, placing stops for good.
    if (!m_over)
        return;
    // setFramePosition places the frame's top-left corner, so the size placed is the client size
    // grown by the frame margins.
    const QSize size = m_prompt.size().grownBy(m_prompt.frameMargins());
    // The screen under the window's centre, else the window's own screen; with neither, the area
    // is an empty rectangle.
    QScreen *screen = QGuiApplication::screenAt(m_over->geometry().center());
    if (!screen)
        screen = m_over->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect room = m_room ? m_room(*m_over) : QRect();
    const QPoint framePlace = DesktopWindows::placedInRoom(size, m_over->geometry(), room, area);
    // m_asked starts empty, so the first call always sets a position.
    if (m_asked == framePlace)
        return;
    m_asked = framePlace;
    m_prompt.setFramePosition(framePlace);
}

ExposureWatch::ExposureWatch(QWindow &window, std::chrono::milliseconds limit)
    : m_window(&window)
    , m_limit(new QTimer(this))
{
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, &ExposureWatch::settle);
    // Single-shot, so the limit fires at most once.
    m_limit->start(limit);
    connect(&window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            settle();
    });
    connect(&window, &QObject::destroyed, this, &ExposureWatch::settle);
    window.installEventFilter(this);
}

bool ExposureWatch::eventFilter(QObject *watched, QEvent *event)
{
    // Looked at after the window has taken the event in: by then it counts itself exposed.
    if (watched == m_window && event->type() == QEvent::Expose)
        QTimer::singleShot(0, this, [this] {
            if (m_window && m_window->isExposed())
                settle();
        });
    // False, so the window still handles every event itself.
    return false;
}

void ExposureWatch::settle()
{
    // Four routes lead here; this guard keeps settled to one emission.
    if (m_settled)
        return;
    m_settled = true;
    m_limit->stop();
    if (m_window)
        m_window->removeEventFilter(this);
    Q_EMIT settled();
}
