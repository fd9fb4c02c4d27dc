#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class CleanMacShieldWindow;

// Covers every screen with a black shield window and swallows every key event that
// reaches the application, until Escape or the Exit button lowers it. The mouse
// keeps working. The screens are those present when the shield goes up.
class CleanMacShieldController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isUp READ isUp NOTIFY isUpChanged)

public:
    explicit CleanMacShieldController(QObject *parent = nullptr);
    ~CleanMacShieldController() override;

    // Raises the shield; does nothing when it is up already or there is no screen.
    void show();
    // Lowers the shield; safe when it is down.
    void hide();

    [[nodiscard]] bool isUp() const { return !m_windows.isEmpty(); }
    // The shield windows, one per screen in the order the screens were listed.
    [[nodiscard]] QList<CleanMacShieldWindow *> windows() const;

Q_SIGNALS:
    void isUpChanged();

protected:
    // The key monitor: while the shield is up every key event of the application ends here.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void installKeyboardMonitor();
    void removeKeyboardMonitor();

    QList<QPointer<CleanMacShieldWindow>> m_windows;
    bool m_keyboardMonitorInstalled = false;
};
