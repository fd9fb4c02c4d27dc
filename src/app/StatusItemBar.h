#pragma once

#include "app/StatusItemLook.h"
#include "platform/DesktopWindows.h"

#include <QWidget>

#include <optional>

// The status item where the desktop has no system tray: a small frameless strip,
// always on top at the top right of the primary screen's work area, on every desktop,
// right under the desktop's own bar and the other docks' reservations along the top
// (and back up when they go), drawing the item at its look's width and taking its
// clicks. It is a dock whose rows the window manager keeps free of other windows, never a
// column down the whole screen, so it covers no other window's controls. It takes
// the keyboard focus only while its own menu is open, so a click on it leaves the panel
// active and the click alone decides.
class StatusItemBar : public QWidget
{
    Q_OBJECT

public:
    explicit StatusItemBar(QWidget *parent = nullptr);

    void setLook(const StatusItemLook &look);

    // A tooltip for Qt's tooltip window, which reads anything that looks like markup as
    // markup: `text` escaped, shown on one line as it is.
    [[nodiscard]] static QString literalToolTip(const QString &text);
    void setHighlighted(bool highlighted);

    // Whether the strip is where it asked to be. A window manager that places windows
    // itself (weston's, for X windows) puts it elsewhere, and the strip then sits wherever
    // that is; the texts that name its place follow this.
    [[nodiscard]] bool sitsWhereAsked() const { return m_sitsWhereAsked; }

    // When the strip was last clicked, in the window system's time (X server time on X11).
    [[nodiscard]] quint32 lastClickTime() const { return m_lastClickTime; }

Q_SIGNALS:
    void sitsWhereAskedChanged();
    // A left-button release over the item.
    void clicked();
    // A right-button release over the item, at this global position.
    void menuRequested(const QPoint &globalPosition);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void placeOnScreen();
    // The part of the screen the desktop itself leaves free along its top: the work area
    // less what the strips' own reservations take out of it.
    [[nodiscard]] QRect desktopArea(const QRect &workArea, const QRect &screenArea,
                                    const QList<DesktopWindows::TopReservation> &docks) const;

    StatusItemLook m_look;
    bool m_highlighted = false;
    // The space the window manager keeps for the strip (empty: none), once it was asked to.
    std::optional<QRect> m_reserved;
    // Where the strip last asked to be. It asks again only when that place changes, so a
    // window manager that keeps its own place for it is not asked over and over.
    std::optional<QPoint> m_asked;
    // What the desktop leaves free, as last worked out from the work area.
    std::optional<QRect> m_desktopArea;
    bool m_sitsWhereAsked = true;
    quint32 m_lastClickTime = 0;
};
