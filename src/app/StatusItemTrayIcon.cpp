#include "app/StatusItemTrayIcon.h"

#include "app/StatusItemBar.h"
#include "platform/DesktopWindows.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

namespace {

// The strip's ground, under an icon whose tray cannot show transparency.
const QColor kOpaqueGround(0x1f, 0x1f, 0x22);

} // namespace

StatusItemTrayIcon::StatusItemTrayIcon()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("StatusItemTrayIcon"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_QuitOnClose, false);
    // The size trays expect of an icon before they give it theirs.
    const QSize size(22, 22);
    setGeometry(QRect(QPoint(0, 0), size));
    setBaseSize(size);
    m_translucent = DesktopWindows::trayBlendsIcons();
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
}

void StatusItemTrayIcon::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void StatusItemTrayIcon::setToolTipText(const QString &text)
{
    m_toolTip = text;
    setAccessibleName(text);
}

void StatusItemTrayIcon::dock()
{
    // Shown first, so the window carries its size hints when the tray reads them.
    show();
    DesktopWindows::askTrayToEmbed(windowHandle());
}

std::optional<QRect> StatusItemTrayIcon::screenRect() const
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !isVisible())
        return std::nullopt;
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

bool StatusItemTrayIcon::event(QEvent *event)
{
    // The tooltip may carry outside text (an account's label, a project's name).
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (m_toolTip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), StatusItemBar::literalToolTip(m_toolTip), this);
        return true;
    }
    return QWidget::event(event);
}

void StatusItemTrayIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_translucent) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        painter.fillRect(rect(), kOpaqueGround);
    }
    if (m_image.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize drawn = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), drawn);
    target.moveCenter(rect().center());
    painter.drawImage(target, m_image);
}

void StatusItemTrayIcon::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A tray that sizes its icons by the size they ask for, and first gives a new one none
    // across (GNOME Shell's), is asked again for a square of the height it gave.
    if (width() < height())
        QTimer::singleShot(0, this, [this] {
            if (width() < height())
                DesktopWindows::askSize(windowHandle(), QSize(height(), height()));
        });
}

void StatusItemTrayIcon::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::RightButton)
        Q_EMIT menuRequested(event->globalPosition().toPoint());
}

void StatusItemTrayIcon::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}
