#pragma once

#include <QQuickView>

class QScreen;

// One frameless, always-on-top black window covering a whole screen. It takes key
// focus but does nothing with keys, so no key it receives reaches anything else.
class CleanMacShieldWindow : public QQuickView
{
    Q_OBJECT

public:
    CleanMacShieldWindow(QScreen *screen, bool showsExit);

    [[nodiscard]] bool showsExit() const { return m_showsExit; }

Q_SIGNALS:
    // The Exit button was clicked.
    void exitRequested();

protected:
    bool event(QEvent *event) override;

private:
    bool m_showsExit;
};
