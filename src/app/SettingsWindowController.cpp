/*
 * Builds one fixed-size settings window from SettingsHost.qml at construction. showWindow()
 * recentres it only while it is hidden, then shows, raises and activates it.
 */
#include "app/SettingsWindowController.h"
#include "look/DarkScheme.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

// The settings views are linked statically; this registers their types with the window's engine.
Q_IMPORT_QML_PLUGIN(Varnelo_SettingsPlugin)

SettingsWindowController::SettingsWindowController(QObject *parent)
    : QObject(parent)
{
    m_window = std::make_unique<QQuickView>();
    m_window->setTitle(QStringLiteral("Varnelo Settings"));
    m_window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    // Not resizable: the settings pages are laid out for this size.
    m_window->setMinimumSize(QSize(width, height));
    m_window->setMaximumSize(QSize(width, height));
    m_window->resize(width, height);
    m_window->setColor(QColor(0x1c, 0x1c, 0x1e));
    DarkScheme::apply(m_window.get());
    // The root object follows the view's fixed size, so the page fills exactly 780 by 540.
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);
    m_window->setSource(QUrl(QStringLiteral("qrc:/varnelo/app/SettingsHost.qml")));
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::showWindow()
{
    if (!m_window->isVisible()) {
        // Uses the primary screen while the window has none; with no screen at all, the window
        // keeps its place.
        const QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect available = screen->availableGeometry();
            // For example, an available area of 1920 by 1080 at the origin has centre (959, 539),
            // so the window's corner goes to (569, 269).
            m_window->setPosition(available.center() - QPoint(width / 2, height / 2));
        }
    }
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}
