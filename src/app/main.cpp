#include "Preferences.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

QIcon statusIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3b, 0x82, 0xf6));
    painter.drawRoundedRect(QRectF(6, 6, 52, 52), 14, 14);
    return QIcon(pixmap);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnelo"));
    QApplication::setOrganizationDomain(QStringLiteral("quorvanel.com"));
    // A tray utility: closing a window must never end the process.
    QApplication::setQuitOnLastWindowClosed(false);

    Preferences::setStandard(std::make_unique<Preferences>(Preferences::defaultFilePath()));

    QSystemTrayIcon tray(statusIcon());
    QMenu menu;
    menu.addAction(QStringLiteral("Quit Varnelo"), &app, &QCoreApplication::quit);
    tray.setContextMenu(&menu);
    tray.setToolTip(QStringLiteral("Varnelo"));
    tray.show();

    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { Preferences::standard().flush(); });
    return app.exec();
}
