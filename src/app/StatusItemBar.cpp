#include "app/StatusItemBar.h"

#include "app/StatusItemPainter.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <limits>

namespace {

// Distance of the strip's right edge from the screen's.
constexpr int kRightMargin = 8;
const QColor kStripColour(0x1f, 0x1f, 0x22);

} // namespace

StatusItemBar::StatusItemBar(QWidget *parent)
    // A plain window, which the window manager is told is a dock: the toolkit would make a
    // utility window transient for a window of its own that is never mapped.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The strip never becomes the active window, and a tooltip would otherwise wait for that.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Named apart from the panel, which a window manager would otherwise call "Varnelo <2>".
    setWindowTitle(QStringLiteral("Varnelo Status Item"));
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
    // Docks come and go, and move their reservations, without the work area telling.
    DesktopWindows::watchReservations(this, [this] { placeOnScreen(); });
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
    QRect screenArea(QPoint(0, 0), size);
    QRect area = screenArea;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        screenArea = screen->geometry();
        area = screen->availableGeometry();
    }
    auto others = DesktopWindows::othersTopReservations(windowHandle());
    if (others) {
        m_desktopArea = desktopArea(area, screenArea, *others);
        area = *m_desktopArea;
    }
    const int left = area.left() + area.width() - kRightMargin - size.width();
    const int right = left + size.width() - 1;
    // Right under the desktop's own bar and the other docks' reservations over the
    // strip's columns, and back up when they go.
    int top = area.top();
    if (others) {
        // A panel keeps its place, wherever it sits and whenever it came: the strip goes
        // under it. Another strip places itself under the docks as this one does, so only
        // one above this strip, or level with it, pushes it down: one that sits under
        // this strip must not, or the two would chase each other down the screen. Two
        // strips level below the top edge settle by their window ids.
        const int current = m_asked ? m_asked->y() : std::numeric_limits<int>::max();
        const auto own = quint32(winId());
        others->removeIf([&](const DesktopWindows::TopReservation &other) {
            if (other.right < left || other.left > right)
                return true;
            if (!other.strip)
                return false;
            if (other.top != current)
                return other.top > current;
            return other.top != screenArea.top() && other.window > own;
        });
        top = DesktopWindows::firstFreeTop(area.top(), size.height(), *others);
    } else if (m_reserved && !m_reserved->isEmpty() && top == m_reserved->top() + m_reserved->height())
        top = m_reserved->top();
    const QRect place(QPoint(left, top), size);
    setFixedSize(size);
    if (place.topLeft() != m_asked) {
        m_asked = place.topLeft();
        move(place.topLeft());
    }
    // Other windows, maximised ones with their title-bar buttons too, are kept below it,
    // at the cost of the strip's rows and never of a column down the whole screen.
    const QRect reservation = others ? DesktopWindows::stripReservation(place, screenArea, *others) : place;
    if (reservation != m_reserved && DesktopWindows::reserveAlongTop(windowHandle(), reservation))
        m_reserved = reservation;
}

QRect StatusItemBar::desktopArea(const QRect &workArea, const QRect &screenArea,
                                 const QList<DesktopWindows::TopReservation> &docks) const
{
    // The window manager's work area leaves out the desktop's own bar, which may be no X
    // window at all (GNOME Shell's is drawn by the compositor), and every dock's
    // reservation, the strips' own included. A strip's reservation reaches up to the
    // screen's edge over whatever the strip sits under, and a window manager may keep
    // the columns beside it rather than the rows under it (the larger of the two): a
    // work area that ends where a strip's reservation ends, or where it starts, says
    // nothing about the desktop's own bar there. That edge stays where it was last
    // known, or the strip would push itself down or across the screen.
    QList<QRect> strips;
    if (isVisible() && m_reserved && !m_reserved->isEmpty())
        strips.append(QRect(QPoint(m_reserved->left(), screenArea.top()), m_reserved->bottomRight()));
    int docksBottom = screenArea.top();
    for (const DesktopWindows::TopReservation &dock : docks) {
        if (dock.strip)
            strips.append(QRect(QPoint(dock.left, screenArea.top()), QPoint(dock.right, dock.bottom - 1)));
        else
            docksBottom = std::max(docksBottom, dock.bottom);
    }
    const auto anyStrip = [&strips](const auto &edgeMeets) {
        return std::any_of(strips.cbegin(), strips.cend(), edgeMeets);
    };

    QRect area = workArea;
    if (anyStrip([&](const QRect &strip) { return workArea.top() == strip.bottom() + 1; }))
        area.setTop(m_desktopArea ? m_desktopArea->top() : workArea.top());
    else if (workArea.top() <= docksBottom)
        // The docks account for the work area's top, and place the strip themselves.
        area.setTop(screenArea.top());
    if (anyStrip([&](const QRect &strip) { return workArea.right() + 1 == strip.left(); }))
        area.setRight(m_desktopArea ? m_desktopArea->right() : workArea.right());
    return area;
}

void StatusItemBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Before the window is mapped, the window manager reads it then, and once it is.
    DesktopWindows::standOnEveryDesktop(windowHandle());
    // It stands in for a tray icon: no task list, pager or window switcher shows it.
    DesktopWindows::keepOutOfTaskList(windowHandle());
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        DesktopWindows::standOnEveryDesktop(windowHandle());
        DesktopWindows::keepOutOfTaskList(windowHandle());
    });
}

void StatusItemBar::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Our own moves arrive here at once; a window manager's arrive when it placed the strip.
    const bool where = !m_asked || event->pos() == *m_asked;
    if (where == m_sitsWhereAsked)
        return;
    m_sitsWhereAsked = where;
    Q_EMIT sitsWhereAskedChanged();
}

QString StatusItemBar::literalToolTip(const QString &text)
{
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

bool StatusItemBar::event(QEvent *event)
{
    // A widget's tooltip is read as markup when it looks like markup, and the tooltip
    // may carry outside text (an account's label, a project's name): it is shown as
    // the text it is. toolTip() keeps the plain text, which is also what a screen
    // reader is given.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (m_look.toolTip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), literalToolTip(m_look.toolTip), this);
        return true;
    }
    return QWidget::event(event);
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
    m_lastClickTime = quint32(event->timestamp());
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
    else if (event->button() == Qt::RightButton)
        Q_EMIT menuRequested(event->globalPosition().toPoint());
}
