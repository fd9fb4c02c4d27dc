#include "switches/CleanMacShieldWindow.h"

#include "platform/QmlSignalRelay.h"
#include "switches/Logging.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QScreen>

CleanMacShieldWindow::CleanMacShieldWindow(QScreen *screen, bool showsExit)
    : m_showsExit(showsExit)
{
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setColor(Qt::black);
    setScreen(screen);
    setGeometry(screen->geometry());
    setResizeMode(QQuickView::SizeRootObjectToView);
    setInitialProperties({{QStringLiteral("showsExit"), showsExit}});
    setSource(QUrl(QStringLiteral("qrc:/varnelo/switches/CleanMacShieldView.qml")));
    if (!rootObject()) {
        // The black window still covers the screen; only the Exit button is missing.
        qCWarning(lcCleanMac) << "Shield view failed to load:" << errors();
        return;
    }
    if (auto *relay = QmlSignalRelay::forSignal(rootObject(), "exitRequested()"))
        connect(relay, &QmlSignalRelay::relayed, this, &CleanMacShieldWindow::exitRequested);
}

bool CleanMacShieldWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed, so no shortcut fires; the key press that follows is dropped below.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        event->accept();
        return true;
    default:
        return QQuickView::event(event);
    }
}
