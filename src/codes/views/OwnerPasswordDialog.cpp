#include "codes/views/OwnerPasswordDialog.h"

#include "codes/views/AuthError.h"
#include "codes/views/PromptPlacement.h"
#include "look/DarkScheme.h"
#include "platform/DesktopWindows.h"
#include "platform/DialogAttachment.h"
#include "platform/QmlSignalRelay.h"
#include "platform/SignalWait.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QThread>

#include <QCoroTimer>

#include <chrono>

namespace {

const QUrl dialogUrl(QStringLiteral("qrc:/varnelo/codes/OwnerPasswordDialog.qml"));
// How long a prompt waits for the window it is asked over to come on screen.
constexpr std::chrono::milliseconds kExposureLimit(1000);

} // namespace

OwnerPasswordDialog::OwnerPasswordDialog(QObject *parent)
    : OwnerPasswordDialog(Over(), parent)
{}

OwnerPasswordDialog::OwnerPasswordDialog(Over over, QObject *parent)
    : OwnerPasswordDialog(std::move(over), Room(), parent)
{}

OwnerPasswordDialog::OwnerPasswordDialog(Over over, Room room, QObject *parent)
    : OwnerPasswordDialog(std::move(over), std::move(room), makeDesktopDialogAttachment(), parent)
{}

OwnerPasswordDialog::OwnerPasswordDialog(Over over, Room room, std::shared_ptr<DialogAttachment> attachment,
                                         QObject *parent)
    : QObject(parent)
    , m_over(std::move(over))
    , m_room(std::move(room))
    , m_attachment(std::move(attachment))
{}

bool OwnerPasswordDialog::canPrompt() const
{
    // The dialog object must live on the GUI thread too: the window's answers are
    // delivered to it through that thread's event loop.
    const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app != nullptr && QThread::currentThread() == app->thread() && thread() == app->thread();
}

QCoro::Task<std::optional<QByteArray>> OwnerPasswordDialog::askPassword(QString reason)
{
    if (!canPrompt())
        throw AuthError(AuthError::Code::notInteractive);
    if (m_asking)
        throw AuthError(AuthError::Code::appCancel);
    m_asking = true;
    m_answered = false;
    m_password.reset();
    QPointer<OwnerPasswordDialog> self(this);
    const auto notAsking = qScopeGuard([self] {
        if (self)
            self->m_asking = false;
    });

    // The window it is asked over is read a turn later: the panel asks for its unlock as it
    // opens, before it is on screen, and the prompt must come after it to lie above it.
    auto nextTurn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await nextTurn;
    if (!self)
        throw AuthError(AuthError::Code::appCancel);
    QPointer<QWindow> over = m_over && !m_answered ? m_over() : nullptr;
    if (over && !over->isVisible())
        over = nullptr;
    // A desktop places a window over another, and keeps it with it, only once that one is
    // on screen: over a window still opening, the prompt waits for it to be.
    if (over && !over->isExposed()) {
        ExposureWatch watch(*over, kExposureLimit);
        auto exposed = signalOrGone(&watch, &ExposureWatch::settled, this);
        co_await exposed;
        if (!self)
            throw AuthError(AuthError::Code::appCancel);
        // The window went meanwhile, and the question with it.
        if (!over || !over->isVisible())
            co_return std::nullopt;
    }
    if (m_answered)
        co_return std::nullopt;

    QQuickView view;
    if (!setUp(view, reason, over))
        throw AuthError(AuthError::Code::notInteractive);
    view.show();
    // Told as soon as its native window exists, before the compositor first places it:
    // GNOME's puts a window over its parent only if it knows it for that window's dialog.
    // Not where the prompt was given room on its window: the tie also holds every click on
    // that window, and the rest of it (the panel's tabs) must stay in reach.
    if (over && m_attachment && (!m_room || m_room(*over).isEmpty()))
        m_attachment->attach(&view);
    view.raise();
    view.requestActivate();

    // Named, not a temporary inside the co_await: GCC 12 can destroy those twice.
    auto answer = signalOrGone(this, &OwnerPasswordDialog::answered);
    co_await answer;
    if (!self) {
        // The dialog's owner let it go with the question still up: the app took it back.
        view.hide();
        throw AuthError(AuthError::Code::appCancel);
    }
    view.hide();
    DesktopWindows::giveFocusBack(over, &view);
    std::optional<QByteArray> password = std::move(m_password);
    m_password.reset();
    co_return password;
}

bool OwnerPasswordDialog::setUp(QQuickView &view, const QString &reason, QWindow *over)
{
    view.setTitle(title);
    // Where the compositor places windows (Wayland) the toolkit draws their title bars itself,
    // with buttons to minimize and maximize that a question has no use for: there the prompt
    // goes without one and draws its own edge.
    const bool framed = DesktopWindows::placesOwnWindows();
    if (framed)
        view.setFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowCloseButtonHint);
    else
        view.setFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Over a window the prompt is that window's own and leaves it usable: the panel's other
    // tabs stay a click away, and leaving the Codes tab takes the prompt back.
    view.setTransientParent(over);
    // Asked over none of the app's windows: transient for none the user never sees.
    if (!over)
        DesktopWindows::standAlone(&view, DesktopWindows::StandingKind::dialog);
    view.setModality(over ? Qt::NonModal : Qt::ApplicationModal);
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    DarkScheme::apply(&view);
    view.setInitialProperties({{QStringLiteral("reason"), reason}, {QStringLiteral("edged"), !framed}});
    view.setSource(dialogUrl);
    QQuickItem *root = view.rootObject();
    if (root == nullptr)
        return false;

    // Each of these goes with the view, and an answer still queued with it: a prompt taken
    // down never answers the next one. Queued, because the answer resumes the asking
    // coroutine, which destroys the view, and that must not happen inside its own handler.
    QPointer<OwnerPasswordDialog> self(this);
    if (auto *relay = QmlSignalRelay::forSignal(root, "submitted(QString)"))
        connect(
            relay, &QmlSignalRelay::relayedString, &view,
            [self](const QString &password) {
                if (self)
                    self->submit(password);
            },
            Qt::QueuedConnection);
    // Cancel, closing the window, and the window it is over going all take it back.
    const auto cancel = [self] {
        if (self)
            self->cancel();
    };
    if (auto *relay = QmlSignalRelay::forSignal(root, "cancelled()"))
        connect(relay, &QmlSignalRelay::relayed, &view, cancel, Qt::QueuedConnection);
    const auto cancelWhenHidden = [cancel](bool visible) {
        if (!visible)
            cancel();
    };
    connect(&view, &QWindow::visibleChanged, &view, cancelWhenHidden, Qt::QueuedConnection);
    if (over) {
        connect(over, &QWindow::visibleChanged, &view, cancelWhenHidden, Qt::QueuedConnection);
        (new PromptPlacement(view, *over, m_room))->place();
    } else {
        view.setPosition(DesktopWindows::dialogPosition(view.size(), nullptr));
    }
    return true;
}

void OwnerPasswordDialog::submit(const QString &password)
{
    if (m_answered || !m_asking)
        return;
    m_answered = true;
    // The UTF-8 copy is the only one this side keeps; the caller wipes it after the
    // check. The field itself is cleared by the dialog as it submits.
    m_password = password.toUtf8();
    Q_EMIT answered();
}

void OwnerPasswordDialog::cancel()
{
    if (m_answered || !m_asking)
        return;
    m_answered = true;
    m_password.reset();
    Q_EMIT answered();
}
