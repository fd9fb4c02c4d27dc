#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class MenuDismissal;
class QMenu;
class QQuickItem;

// A menu shown in a window of its own, as the desktop's menus are: a panel shorter
// than the menu cannot clip it, and it is moved to stay within the screen it opens on.
// Built on QMenu, so it needs the QApplication the status item already requires.
// Outside clicks and Escape close it and do nothing else; a pick reports its index.
class PopupMenu : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList titles READ titles WRITE setTitles NOTIFY titlesChanged)
    Q_PROPERTY(QColor ground READ ground WRITE setGround NOTIFY lookChanged)
    Q_PROPERTY(QColor text READ text WRITE setText NOTIFY lookChanged)
    Q_PROPERTY(QColor highlight READ highlight WRITE setHighlight NOTIFY lookChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

public:
    explicit PopupMenu(QObject *parent = nullptr);
    ~PopupMenu() override;

    [[nodiscard]] QStringList titles() const { return m_titles; }
    void setTitles(const QStringList &titles);
    [[nodiscard]] QColor ground() const { return m_ground; }
    void setGround(const QColor &colour);
    [[nodiscard]] QColor text() const { return m_text; }
    void setText(const QColor &colour);
    [[nodiscard]] QColor highlight() const { return m_highlight; }
    void setHighlight(const QColor &colour);
    [[nodiscard]] bool isOpen() const { return m_isOpen; }

    // Opens with its top left corner at (x, y) of `item`, moved as little as needed to
    // keep the whole menu on that screen.
    Q_INVOKABLE void popup(QQuickItem *item, qreal x, qreal y);
    Q_INVOKABLE void close();

    // The menu while it is built (tests look at its window and actions).
    [[nodiscard]] QMenu *menu() const { return m_menu.get(); }

Q_SIGNALS:
    void titlesChanged();
    void lookChanged();
    void isOpenChanged();
    void triggered(int index);

private:
    void setOpen(bool open);

    QStringList m_titles;
    QColor m_ground;
    QColor m_text;
    QColor m_highlight;
    bool m_isOpen = false;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<MenuDismissal> m_dismissal;
};
