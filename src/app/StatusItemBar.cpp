#include "app/StatusItemBar.h"

#include "app/StatusItemPainter.h"
#include "platform/DesktopWindows.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// Distance of the strip's right edge from the screen's.
constexpr int kRightMargin = 8;
const QColor kStripColour(0x1f, 0x1f, 0x22);

} // namespace

StatusItemBar::StatusItemBar(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The strip never becomes the active window, and a tooltip would otherwise wait for that.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowTitle(QStringLiteral("Varnelo"));
    setFocusPolicy(Qt::NoFocus);
    // The native window exists from here on, so the strip is a dock before it is first shown.
    winId();
    setLook(m_look);

    // Stay in the top right corner when screens are added, removed or resized.
    const auto follow = [this](QScreen *screen) {
        if (screen)
            connect(screen, &QScreen::availableGeometryChanged, this, &StatusItemBar::placeOnScreen,
                    Qt::UniqueConnection);
        placeOnScreen();
    };
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, follow);
    follow(QGuiApplication::primaryScreen());
}

void StatusItemBar::setLook(const StatusItemLook &look)
{
    m_look = look;
    setToolTip(look.toolTip);
    setAccessibleName(look.toolTip);
    placeOnScreen();
    update();
}

void StatusItemBar::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void StatusItemBar::placeOnScreen()
{
    const QSize size = StatusItemPainter::itemSize(m_look).toSize();
    QRect area(QPoint(0, 0), size);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // Inside the work area, below the panels and docks the window manager keeps space for.
    // That area also leaves out the strip's own reservation, which is the strip's to use.
    int top = area.top();
    if (m_reserved && top == m_reserved->top() + m_reserved->height())
        top = m_reserved->top();
    const QRect place(QPoint(area.left() + area.width() - kRightMargin - size.width(), top), size);
    setFixedSize(size);
    move(place.topLeft());
    // Other windows, maximised ones with their title-bar buttons too, are kept below it.
    if (place != m_reserved && DesktopWindows::reserveAlongTop(windowHandle(), place))
        m_reserved = place;
}

void StatusItemBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kStripColour);
    StatusItemPainter::paint(painter, QRectF(rect()), m_look, m_highlighted);
}

void StatusItemBar::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void StatusItemBar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!rect().contains(event->position().toPoint()))
        return;
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
    else if (event->button() == Qt::RightButton)
        Q_EMIT menuRequested(event->globalPosition().toPoint());
}
