/*
 * Raises a black window on each screen plus an application-wide event filter that swallows key
 * events, and takes both down again. show builds the windows, wires each window's exitRequested to
 * hide, activates the main screen's window and installs the filter. hide removes the filter and
 * defers deleting the windows. isUp is just whether m_windows is non-empty, and
 * m_keyboardMonitorInstalled tracks the filter. Escape and Exit both end in hide, Escape through a
 * queued call.
 */
#include "switches/CleanMacShieldController.h"

#include "switches/CleanMacShieldWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

CleanMacShieldController::CleanMacShieldController(QObject *parent)
    : QObject(parent)
{}

CleanMacShieldController::~CleanMacShieldController()
{
    // Windows already destroyed leave a null QPointer, and deleting null does nothing.
    removeKeyboardMonitor();
    for (const auto &window : std::as_const(m_windows))
        delete window.data();
}

QList<CleanMacShieldWindow *> CleanMacShieldController::windows() const
{
    QList<CleanMacShieldWindow *> windows;
    for (const auto &window : m_windows) {
        if (window)
            windows.append(window.data());
    }
    return windows;
}

void CleanMacShieldController::show()
{
    if (isUp())
        return;
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;

    QScreen *mainScreen = QGuiApplication::primaryScreen();
    // The primary screen can be null or missing from the list, so this falls back to the first
    // screen. That keeps mainWindow set below, since screens is non-empty.
    if (!mainScreen || !screens.contains(mainScreen))
        mainScreen = screens.first();

    CleanMacShieldWindow *mainWindow = nullptr;
    for (QScreen *screen : screens) {
        auto *window = new CleanMacShieldWindow(screen, screen == mainScreen);
        connect(window, &CleanMacShieldWindow::exitRequested, this, &CleanMacShieldController::hide);
        window->showFullScreen();
        m_windows.append(window);
        if (screen == mainScreen)
            mainWindow = window;
    }
    mainWindow->requestActivate();

    // Removing first keeps the filter registered once and the flag in step with it.
    removeKeyboardMonitor();
    installKeyboardMonitor();
    Q_EMIT isUpChanged();
}

void CleanMacShieldController::hide()
{
    removeKeyboardMonitor();
    if (m_windows.isEmpty())
        return;
    // Emptying m_windows before the loop makes isUp already false when isUpChanged fires, and a
    // call to hide during the loop finds nothing to do.
    const auto windows = std::exchange(m_windows, {});
    for (const auto &window : windows) {
        if (!window)
            continue;
        window->hide();
        // Exit is clicked inside the window's own event handling, so it goes once that returns.
        window->deleteLater();
    }
    Q_EMIT isUpChanged();
}

void CleanMacShieldController::installKeyboardMonitor()
{
    // The application object may be a plain QCoreApplication (a test, a headless run):
    // qApp here would cast it to QGuiApplication.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
    // Set even without an application object; removeKeyboardMonitor then only clears it.
    m_keyboardMonitorInstalled = true;
}

void CleanMacShieldController::removeKeyboardMonitor()
{
    if (!m_keyboardMonitorInstalled)
        return;
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
    m_keyboardMonitorInstalled = false;
}

bool CleanMacShieldController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claiming the override keeps every shortcut and menu key equivalent from firing.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            // Lowered once this callback has returned, never from inside it.
            QMetaObject::invokeMethod(this, &CleanMacShieldController::hide, Qt::QueuedConnection);
        }
        // Every other key press is swallowed as well, not only Escape.
        return true;
    }
    case QEvent::KeyRelease:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
