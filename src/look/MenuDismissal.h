#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

// Closes an open menu window on a press in any other window of the application or on
// Escape, whichever window holds the keyboard, and lets neither through: the click or the
// Escape that closes a menu does nothing else (no shortcut of the window under it acts).
// Where the menu grabs the pointer and the keyboard (X11) the menu sees both itself; a
// Wayland compositor gives a client's popup no such grab over the client's own windows,
// so the press and the key reach the window under the menu. Watches while it exists.
class MenuDismissal : public QObject
{
    Q_OBJECT

public:
    MenuDismissal(QWindow *menu, std::function<void()> close, QObject *parent = nullptr);
    ~MenuDismissal() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_menu;
    std::function<void()> m_close;
};
