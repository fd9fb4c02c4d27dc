#include "codes/views/OwnerPasswordDialog.h"

#include "codes/views/AuthError.h"
#include "look/DarkScheme.h"
#include "platform/DesktopWindows.h"
#include "platform/QmlSignalRelay.h"
#include "platform/SignalWait.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QThread>

#include <QCoroTimer>

#include <chrono>

namespace {

const QUrl dialogUrl(QStringLiteral("qrc:/varnelo/codes/OwnerPasswordDialog.qml"));

} // namespace

OwnerPasswordDialog::OwnerPasswordDialog(QObject *parent)
    : OwnerPasswordDialog(Over(), parent)
{}

OwnerPasswordDialog::OwnerPasswordDialog(Over over, QObject *parent)
    : OwnerPasswordDialog(std::move(over), Room(), parent)
{}

OwnerPasswordDialog::OwnerPasswordDialog(Over over, Room room, QObject *parent)
    : QObject(parent)
    , m_over(std::move(over))
    , m_room(std::move(room))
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
    // The window it is asked over is read a turn later: the panel asks for its unlock as it
    // opens, before it is on screen, and the prompt must come after it to lie above it.
    auto nextTurn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await nextTurn;
    if (!self)
        throw AuthError(AuthError::Code::appCancel);
    if (m_answered) {
        m_asking = false;
        co_return std::nullopt;
    }
    QPointer<QWindow> over = m_over ? m_over() : nullptr;
    if (over && !over->isVisible())
        over = nullptr;
    // A popup is the newest of a chain the compositor gives the keyboard to, and ends the
    // chain when another window takes it: over one the prompt is the chain's next popup.
    const bool asPopup = over && over->type() == Qt::Popup;
    // The compositor puts a popup where it fits as it first shows it, and a popup of it is
    // placed from there, for good: the panel opening on its Codes tab asks before it is
    // shown, so the prompt waits (a moment at most) until it is.
    for (int turn = 0; asPopup && over && over->isVisible() && !over->isExposed() && turn < 50; ++turn) {
        auto shortly = QCoro::sleepFor(std::chrono::milliseconds(20));
        co_await shortly;
        if (!self)
            throw AuthError(AuthError::Code::appCancel);
    }
    if (m_answered || (asPopup && (!over || !over->isVisible()))) {
        m_asking = false;
        co_return std::nullopt;
    }

    QQuickView view;
    view.setTitle(title);
    if (asPopup)
        view.setFlags(Qt::Popup);
    else
        view.setFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Over a window the prompt is that window's own and leaves it usable: the panel's other
    // tabs stay a click away, and leaving the Codes tab takes the prompt back.
    view.setTransientParent(over.data());
    view.setModality(over ? Qt::NonModal : Qt::ApplicationModal);
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    DarkScheme::apply(&view);
    // Without a title bar the prompt draws its own edge, or it would melt into the panel.
    view.setInitialProperties({{QStringLiteral("reason"), reason}, {QStringLiteral("edged"), asPopup}});
    view.setSource(dialogUrl);
    QQuickItem *root = view.rootObject();
    if (root == nullptr) {
        m_asking = false;
        throw AuthError(AuthError::Code::notInteractive);
    }
    // Queued: the answer resumes this coroutine, which destroys the view, and that
    // must not happen while the view's own handler is still running.
    if (auto *relay = QmlSignalRelay::forSignal(root, "submitted(QString)"))
        connect(relay, &QmlSignalRelay::relayedString, this, &OwnerPasswordDialog::submit, Qt::QueuedConnection);
    if (auto *relay = QmlSignalRelay::forSignal(root, "cancelled()"))
        connect(relay, &QmlSignalRelay::relayed, this, &OwnerPasswordDialog::cancel, Qt::QueuedConnection);
    // Closing the window is the same as Cancel, and so is the window it is over going.
    const auto cancelWhenHidden = [this](bool visible) {
        if (!visible)
            cancel();
    };
    connect(&view, &QWindow::visibleChanged, this, cancelWhenHidden, Qt::QueuedConnection);
    if (over)
        connect(over.data(), &QWindow::visibleChanged, this, cancelWhenHidden, Qt::QueuedConnection);

    if (over) {
        // From the window as it is now, and again as it moves or settles to its content's
        // height (the panel shrinks to a tab a moment after showing it), and once a window
        // manager has framed the prompt: the frame's size is known only then. Asked again
        // only when the place changes, so a window manager that puts the prompt elsewhere
        // is not argued with.
        auto asked = std::make_shared<std::optional<QPoint>>();
        const auto place = [this, &view, over, asked, asPopup] {
            if (!over)
                return;
            const QMargins frame = asPopup ? QMargins() : view.frameMargins();
            const QSize size = view.size().grownBy(frame);
            QScreen *screen = QGuiApplication::screenAt(over->geometry().center());
            if (!screen)
                screen = over->screen();
            // A popup's place is kept on screen by the compositor, from its parent's.
            const QRect area = asPopup || !screen ? QRect() : screen->availableGeometry();
            const QRect room = m_room ? m_room(*over) : QRect();
            const QPoint framePlace = DesktopWindows::placedInRoom(size, over->geometry(), room, area);
            if (*asked == framePlace)
                return;
            *asked = framePlace;
            view.setFramePosition(framePlace);
        };
        place();
        for (QWindow *moving : {static_cast<QWindow *>(over.data()), static_cast<QWindow *>(&view)}) {
            connect(moving, &QWindow::xChanged, this, place);
            connect(moving, &QWindow::yChanged, this, place);
            connect(moving, &QWindow::widthChanged, this, place);
            connect(moving, &QWindow::heightChanged, this, place);
        }
    } else {
        view.setPosition(DesktopWindows::dialogPosition(view.size(), nullptr));
    }
    view.show();
    view.raise();
    view.requestActivate();

    if (!m_answered) {
        // Named, not a temporary inside the co_await: GCC 12 can destroy those twice.
        auto answer = signalOrGone(this, &OwnerPasswordDialog::answered);
        co_await answer;
    }
    if (!self) {
        // The dialog's owner let it go with the question still up: the app took it back.
        view.hide();
        throw AuthError(AuthError::Code::appCancel);
    }

    disconnect(&view, nullptr, this, nullptr);
    if (over)
        disconnect(over.data(), nullptr, this, nullptr);
    view.hide();
    std::optional<QByteArray> password = std::move(m_password);
    m_password.reset();
    m_asking = false;
    co_return password;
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
