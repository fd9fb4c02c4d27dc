/*
 * Shows an update check's outcome in a QML window that is built anew for each outcome, kept on top
 * and centred on the primary screen. The window's answered(bool) signal is relayed to answer,
 * which opens the download address when asked and closes the window. The address is kept from
 * present until that answer.
 */
#include "app/UpdateResultAlert.h"

#include "app/Logging.h"
#include "look/DarkScheme.h"
#include "platform/DesktopLinks.h"
#include "platform/DesktopWindows.h"
#include "platform/QmlSignalRelay.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

UpdateResultAlert::UpdateResultAlert(QObject *parent)
    : QObject(parent)
{}

UpdateResultAlert::~UpdateResultAlert() = default;

QQuickView *UpdateResultAlert::window() const
{
    // A window that still exists but was closed, by the user or by answer, counts as none.
    return m_window && m_window->isVisible() ? m_window.get() : nullptr;
}

void UpdateResultAlert::present(const UpdateCheckResult &result)
{
    // An unchecked result shows nothing and leaves any window already shown as it is.
    if (result.kind() == UpdateCheckResult::Kind::NotChecked)
        return;
    const bool available = result.kind() == UpdateCheckResult::Kind::UpdateAvailable;
    // Cleared for every outcome but an available update, so a later answer(true) can never open an
    // address from an earlier outcome.
    m_downloadUrl = available ? result.downloadUrl() : QUrl();

    // A fresh window each time, so its size follows the new text.
    m_window = std::make_unique<QQuickView>();
    m_window->setTitle(QStringLiteral("Varnelo"));
    m_window->setFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Asked over none of the app's windows: transient for none the user never sees.
    DesktopWindows::standAlone(m_window.get(), DesktopWindows::StandingKind::dialog);
    // The window takes its size from the QML root item, which is why a new window follows new
    // text.
    m_window->setResizeMode(QQuickView::SizeViewToRootObject);
    DarkScheme::apply(m_window.get());
    m_window->setInitialProperties({
        {QStringLiteral("messageText"), result.message()},
        {QStringLiteral("notesText"), available ? result.notes() : QString()},
        {QStringLiteral("linkText"), m_downloadUrl.toDisplayString()},
        {QStringLiteral("offersDownload"), available},
    });
    m_window->setSource(QUrl(QStringLiteral("qrc:/varnelo/app/UpdateResultAlert.qml")));
    // A QML file that fails to load leaves no root object: the outcome is logged and the window
    // dropped, so window() returns null.
    if (!m_window->rootObject()) {
        qCWarning(lcStartup, "Couldn't show the update check's outcome: %s", qPrintable(result.message()));
        m_window.reset();
        return;
    }
    if (QmlSignalRelay *answered = QmlSignalRelay::forSignal(m_window->rootObject(), "answered(bool)"))
        connect(answered, &QmlSignalRelay::relayedBool, this, &UpdateResultAlert::answer);
    // Centres with the size the view took from its root; with no primary screen the window keeps
    // its default place.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_window->setPosition(screen->availableGeometry().center() -
                              QPoint(m_window->width() / 2, m_window->height() / 2));
    m_window->show();
    m_window->requestActivate();
}

void UpdateResultAlert::answer(bool download)
{
    // The feed's address was checked to be http or https when the feed was read.
    if (download && m_downloadUrl.isValid())
        DesktopLinks::open(m_downloadUrl);
    // Closed, not destroyed: window() then returns null until the next present replaces it.
    if (m_window)
        m_window->close();
}
