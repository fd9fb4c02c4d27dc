#include "app/AppIcon.h"

#include "app/StatusItemLook.h"
#include "app/StatusItemPainter.h"
#include "look/SymbolIcons.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

// The panel's ground, so the icon reads on light and dark task bars alike.
const QColor kGround(0x1f, 0x1f, 0x22);

} // namespace

QIcon AppIcon::icon()
{
    StatusItemState state;
    state.hasSymbol = [](const QString &name) { return !SymbolIcons::resourcePath(name).isEmpty(); };
    const StatusItemLook look = StatusItemLook::choose(state);
    QIcon icon;
    for (const int side : sides) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kGround);
        const qreal radius = side * 0.22;
        painter.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
        const int inset = side / 6;
        painter.drawImage(QPoint(inset, inset), StatusItemPainter::trayContent(look, side - 2 * inset));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void AppIcon::apply()
{
    // Xwayland and X11 window managers read the icon from each window; a Wayland compositor
    // finds the icon, and the app's name, in the desktop file it matches the app's id to.
    QGuiApplication::setWindowIcon(icon());
    QGuiApplication::setDesktopFileName(QStringLiteral("varnelo"));
}
