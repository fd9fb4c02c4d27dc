#include "switches/CleanMacSwitch.h"

#include "core/SwitchError.h"
#include "platform/DesktopWindows.h"
#include "platform/Preferences.h"
#include "platform/QmlSignalRelay.h"
#include "switches/CleanMacShieldController.h"
#include "switches/Logging.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace {

// Carries the confirmation window's answer, or a refusal when the window is gone
// without one.
class ConfirmationAnswer : public QObject
{
    Q_OBJECT

public:
    explicit ConfirmationAnswer(QObject *window)
    {
        if (auto *relay = QmlSignalRelay::forSignal(window, "answered(bool)"))
            connect(relay, &QmlSignalRelay::relayedBool, this, &ConfirmationAnswer::take);
        connect(window, &QObject::destroyed, this, [this] { take(false); });
    }

Q_SIGNALS:
    void answered(bool start);

private Q_SLOTS:
    void take(bool start)
    {
        if (m_taken)
            return;
        m_taken = true;
        Q_EMIT answered(start);
    }

private:
    bool m_taken = false;
};

} // namespace

CleanMacSwitch::CleanMacSwitch(CleanMacShieldController &controller, Preferences &preferences, QObject *parent)
    : SwitchToggle(parent)
    , m_controller(controller)
    , m_preferences(preferences)
{}

CleanMacSwitch::CleanMacSwitch(Preferences &preferences, QObject *parent)
    : SwitchToggle(parent)
    , m_ownController(std::make_unique<CleanMacShieldController>())
    , m_controller(*m_ownController)
    , m_preferences(preferences)
{}

CleanMacSwitch::~CleanMacSwitch()
{
    delete m_confirmation.data();
}

QCoro::Task<bool> CleanMacSwitch::readIsOn()
{
    co_return m_controller.isUp();
}

QCoro::Task<void> CleanMacSwitch::setOn(bool on)
{
    if (!on) {
        m_controller.hide();
        co_return;
    }
    QPointer<CleanMacSwitch> self(this);
    const bool confirmed = co_await confirmFirstUseIfNeeded();
    if (!confirmed || !self)
        throw SwitchNoopError();
    m_controller.show();
}

QCoro::Task<bool> CleanMacSwitch::confirmFirstUseIfNeeded()
{
    if (m_preferences.boolValue(confirmedKey).value_or(false))
        co_return true;

    // A question already on screen is the one that decides. Asked again, it comes to the
    // desktop the user is on (it may have been left open on another), in front, and the
    // user stays there. Where the app cannot move it there, it is shown anew, as a new
    // window the compositor opens where the user is; still the one question.
    if (m_confirmation) {
        if (DesktopWindows::movesWindowsBetweenDesktops()) {
            DesktopWindows::bringToUsersDesktop(m_confirmation);
        } else {
            m_confirmation->hide();
            m_confirmation->show();
        }
        m_confirmation->raise();
        m_confirmation->requestActivate();
        co_return false;
    }
    if (!m_engine)
        m_engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/varnelo/switches/CleanMacConfirmation.qml")));
    QObject *object = component.create();
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        // Without the question there is no consent: the shield stays down.
        qCWarning(lcCleanMac) << "Confirmation failed to load:" << component.errors();
        delete object;
        co_return false;
    }

    // The switch deletes a window still open when it goes, which answers Cancel.
    m_confirmation = window;
    ConfirmationAnswer answer(window);
    QPointer<CleanMacSwitch> self(this);
    // Where the user is looking: over the window the tile was clicked in (the panel), or
    // on the pointer's screen when the question comes from elsewhere (a shortcut). Left
    // to a bare X server, it would open in the top left corner.
    window->setPosition(DesktopWindows::dialogPosition(window->size(), QGuiApplication::focusWindow()));
    // Asked over no window of the app's for the window manager: one transient for a window
    // the user never sees is refused.
    DesktopWindows::standAlone(window, DesktopWindows::StandingKind::dialog);
    window->show();
    window->requestActivate();
    const std::optional<bool> start = co_await qCoro(&answer, &ConfirmationAnswer::answered);
    if (!self)
        co_return false;
    if (m_confirmation) {
        m_confirmation->hide();
        m_confirmation->deleteLater();
    }
    m_confirmation.clear();
    if (!start.value_or(false))
        co_return false;
    m_preferences.setBool(confirmedKey, true);
    co_return true;
}

#include "CleanMacSwitch.moc"
