#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

// Closes an open menu window on a press in any other window of the application or on
// Escape, and lets neither through: the click that closes a menu does nothing else. Where
// the menu grabs the pointer and the keyboard (X11) the menu sees both itself; a Wayland
// compositor gives a client's popup no such grab over the client's own windows, so the
// press reaches the window under the menu. Watches while it exists.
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
