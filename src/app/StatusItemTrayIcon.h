#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

// The status item's icon docked in the X screen's embedding tray, which hands it the user's
// clicks as they are and whose window tells its place. Qt's own tray icon is not used:
// where a StatusNotifier host is there too, it shows itself to that host instead, with a
// menu the host opens on the primary click.
class StatusItemTrayIcon : public QWidget
{
    Q_OBJECT

public:
    StatusItemTrayIcon();

    // Asks the tray to embed the icon, and shows it.
    void dock();
    void setImage(const QImage &image);
    // Shown as the text it is.
    void setToolTipText(const QString &text);
    // Where the icon is on screen; none where it is not docked in a tray.
    [[nodiscard]] std::optional<QRect> screenRect() const;

Q_SIGNALS:
    // A primary-button release over the icon.
    void clicked();
    // A secondary-button press over the icon, at this global position.
    void menuRequested(const QPoint &globalPosition);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_image;
    QString m_toolTip;
    // Whether the tray's windows blend a transparent icon with the bar; else the icon is
    // drawn on the strip's own ground.
    bool m_translucent = false;
};
