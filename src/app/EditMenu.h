#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <memory>
#include <optional>

class MenuDismissal;
class QAction;
class QMenu;
class QQuickWindow;
class QWindow;

// The application's "Varnelo" and "Edit" menus, in the form this desktop has room for.
// A tray utility gets no menu bar here, so "Quit Varnelo" is its key, Ctrl+Q, in any of
// Varnelo's windows, and the Edit menu (Undo, Redo, Cut, Copy, Paste, Select All) opens
// with a right click on a text field and acts on that field. The editing keys themselves
// are the text fields' own.
class EditMenu : public QObject
{
    Q_OBJECT

public:
    // Where the menu opens against the click.
    enum class Placement {
        // At the click, moved back onto the screen where it would leave it: where the app
        // knows where its windows lie (X).
        keptOnScreen,
        // At the click in the field's window, whatever Qt takes that window's place on the
        // screen to be: natively on Wayland the compositor places windows without telling
        // the app, so the screen's edges Qt would keep the menu within are not where they
        // seem, and the compositor keeps the menu on screen itself.
        atClick,
    };

    explicit EditMenu(std::function<void()> quit, QObject *parent = nullptr);
    ~EditMenu() override;

    // By default the one this window system needs.
    void setPlacement(Placement placement) { m_placement = placement; }

    // Starts watching every window of the application for the menu's keys and clicks.
    void install();

    // The Edit menu, shown for one text field at a time.
    [[nodiscard]] QMenu *menu() const { return m_menu.get(); }
    // The field the menu acts on; none while it has not been opened.
    [[nodiscard]] QQuickItem *target() const { return m_target; }
    // Opens the menu at a screen point for a text field; false for any other item.
    bool popUp(QQuickItem *item, const QPoint &globalPosition);

    // The text field (a text input or text edit) under a point of the window's scene.
    [[nodiscard]] static QQuickItem *textItemAt(QQuickItem *root, const QPointF &scenePoint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *addEditAction(const QString &title, const QKeySequence &keys, const char *method);
    void updateActions();
    // Gives a key that reaches the field's window after the menu closed, before the window
    // holds the focus again, to the field; true when it did.
    bool handBack(QQuickWindow *window, QEvent *event);

    std::function<void()> m_quit;
    Placement m_placement;
    // Where the menu being opened goes, for a menu placed at the click.
    std::optional<QPoint> m_opening;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<MenuDismissal> m_dismissal;
    QPointer<QQuickItem> m_target;
    // The menu closed and the field has not had the keyboard back since.
    bool m_handingBack = false;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QAction *m_cut = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_selectAll = nullptr;
};
