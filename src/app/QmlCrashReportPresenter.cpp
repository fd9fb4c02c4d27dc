#include "app/QmlCrashReportPresenter.h"

#include "look/DarkScheme.h"
#include "platform/DesktopWindows.h"
#include "platform/QmlSignalRelay.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

bool QmlCrashReportPresenter::askToSend(const QString &reportPath)
{
    Q_UNUSED(reportPath)
    QQuickView alert;
    alert.setTitle(QStringLiteral("Varnelo"));
    alert.setFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Asked over none of the app's windows: transient for none the user never sees.
    DesktopWindows::standAlone(&alert, DesktopWindows::StandingKind::dialog);
    // It blocks no other window: left open on another desktop, it would otherwise keep
    // every click on the strip from opening the panel while it waits.
    alert.setModality(Qt::NonModal);
    alert.setResizeMode(QQuickView::SizeViewToRootObject);
    DarkScheme::apply(&alert);
    alert.setInitialProperties({
        {QStringLiteral("messageText"), messageText},
        {QStringLiteral("informativeText"), informativeText},
        {QStringLiteral("sendTitle"), sendButtonTitle},
        {QStringLiteral("notNowTitle"), notNowButtonTitle},
    });
    alert.setSource(QUrl(QStringLiteral("qrc:/varnelo/app/CrashReportAlert.qml")));
    if (!alert.rootObject())
        return false;

    QEventLoop loop;
    if (QmlSignalRelay *answered = QmlSignalRelay::forSignal(alert.rootObject(), "answered(bool)")) {
        QObject::connect(answered, &QmlSignalRelay::relayedBool, &loop, &QEventLoop::quit);
        QObject::connect(answered, &QmlSignalRelay::relayedBool, &alert, &QWindow::close);
    }
    QObject::connect(&alert, &QWindow::visibleChanged, &loop, [&loop](bool visible) {
        if (!visible)
            loop.quit();
    });
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        alert.setPosition(screen->availableGeometry().center() - QPoint(alert.width() / 2, alert.height() / 2));
    alert.show();
    alert.requestActivate();
    // The alert sets "choice" before it answers; closing the window counts as "Not Now".
    loop.exec();
    return alert.rootObject() && alert.rootObject()->property("choice").toBool();
}
