#pragma once

#include "codes/views/OwnerPasswordPrompt.h"
#include "codes/views/PromptPlacement.h"

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>

class DialogAttachment;
class QQuickView;
class QWindow;

// The owner's password prompt as a small Varnelo window (OwnerPasswordDialog.qml):
// the reason, one hidden field, Cancel and OK. Closing the window cancels.
//
// Asked over a window (the panel), the prompt opens above it, belongs to it and goes when
// it hides, and leaves it usable: the window can take the prompt back with cancel(). It lies
// on the part of the window it was given room on, placed from where that window is now and
// placed again whenever it moves or changes size, so the rest (the panel's tabs) stays in
// reach. Over a window that gave it no such room (Settings), where the compositor places
// windows itself, the compositor is told the prompt is that window's dialog, so it opens the
// prompt over it. Once it is answered the window it was asked over has the focus again. Over none,
// it opens on the pointer's screen and holds every window until answered.
class OwnerPasswordDialog : public QObject, public OwnerPasswordPrompt
{
    Q_OBJECT

public:
    // The window the next prompt is asked over, read as it opens; none when it returns null.
    using Over = std::function<QWindow *()>;
    // The part of that window the prompt may cover (see PromptPlacement).
    using Room = PromptPlacement::Room;

    // Its title: the window it is asked over is most often called Varnelo already.
    static inline const QString title = QStringLiteral("Varnelo Password");

    explicit OwnerPasswordDialog(QObject *parent = nullptr);
    explicit OwnerPasswordDialog(Over over, QObject *parent = nullptr);
    OwnerPasswordDialog(Over over, Room room, QObject *parent = nullptr);
    // `attachment` ties each prompt to the window it is asked over; the desktop's own by
    // default.
    OwnerPasswordDialog(Over over, Room room, std::shared_ptr<DialogAttachment> attachment, QObject *parent = nullptr);

    // Only in a GUI application, on its GUI thread, for a dialog object made there.
    [[nodiscard]] bool canPrompt() const override;
    // Throws AuthError(notInteractive) when the window cannot be shown, and
    // AuthError(appCancel) when a prompt of this dialog is already up.
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> askPassword(QString reason) override;

    // Takes down the prompt that is up, if any, as its Cancel does.
    void cancel();

Q_SIGNALS:
    void answered();

private Q_SLOTS:
    void submit(const QString &password);

private:
    // Readies the prompt's window: its content, its answers, and its place over `over`.
    // False when its content cannot be loaded.
    bool setUp(QQuickView &view, const QString &reason, QWindow *over);

    Over m_over;
    Room m_room;
    std::shared_ptr<DialogAttachment> m_attachment;
    bool m_asking = false;
    bool m_answered = false;
    std::optional<QByteArray> m_password;
};
