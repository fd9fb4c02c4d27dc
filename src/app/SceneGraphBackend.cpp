/*
 * Reads the machine with observe() and passes the result to choose(); applyForThisMachine()
 * switches Qt Quick to its software renderer only when that choice is software. choose() reads
 * nothing but the Machine it is given, so it can be tested without a real machine.
 */
#include "app/SceneGraphBackend.h"

#include "app/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>

namespace SceneGraphBackend {

Choice choose(const Machine &machine)
{
    // A backend named through Qt's variables wins, even over the offscreen and minimal platforms
    // below.
    if (machine.userChose)
        return Choice::qtDefault;
    // Platforms without a display server draw into memory anyway.
    if (machine.platformName == QLatin1String("offscreen") || machine.platformName == QLatin1String("minimal"))
        return Choice::software;
    if (machine.openGLForcedToSoftware || !machine.hasGpuRenderNode)
        return Choice::software;
    return Choice::qtDefault;
}

Machine observe()
{
    Machine machine;
    machine.userChose =
        !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
    const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    // Any value except empty, "0" or "false" (in any letter case) counts as forced, so "1" or
    // "yes" does.
    machine.openGLForcedToSoftware = !forced.isEmpty() && forced != "0" && forced.toLower() != "false";
    const QDir nodes(QStringLiteral("/dev/dri"));
    // One readable and writable render node is enough; QDir::System is what lets the listing
    // include device files.
    for (const QFileInfo &node : nodes.entryInfoList({QStringLiteral("renderD*")}, QDir::System)) {
        if (node.isReadable() && node.isWritable()) {
            machine.hasGpuRenderNode = true;
            break;
        }
    }
    machine.platformName = QGuiApplication::platformName();
    return machine;
}

void applyForThisMachine()
{
    if (choose(observe()) != Choice::software)
        return;
    qCDebug(lcStatusPanel, "No GPU to draw with; the panel uses Qt Quick's software renderer.");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace SceneGraphBackend
