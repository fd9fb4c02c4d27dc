// Writes the app's icon as an icon theme's files, for the build to install: the same
// pictures the windows carry, so a desktop that finds the icon through the desktop file
// (a Wayland compositor, a menu) shows what the app's windows show.
//   varnelo_appiconfiles <folder>   writes <folder>/<side>x<side>/apps/varnelo.png

#include "app/AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: varnelo_appiconfiles <folder>\n", stderr);
        return 2;
    }
    const QIcon icon = AppIcon::icon();
    const QDir root(arguments.at(1));
    for (const int side : AppIcon::sides) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(side);
        const QPixmap pixmap = icon.pixmap(QSize(side, side));
        if (pixmap.size() != QSize(side, side) || !root.mkpath(folder) ||
            !pixmap.save(root.filePath(folder + QStringLiteral("/varnelo.png")))) {
            std::fprintf(stderr, "varnelo_appiconfiles: could not write the %dx%d icon\n", side, side);
            return 1;
        }
    }
    return 0;
}
