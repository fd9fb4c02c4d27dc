#pragma once

#include <QObject>

#include <memory>

class QQuickView;

// Hosts the settings view in an ordinary titled window. The window is created once
// and reused: closing only hides it, and the next showWindow() centres it again, with
// the page it showed. The pages reach the stores through SettingsServices, which the
// app provides before the window is built.
class SettingsWindowController : public QObject
{
    Q_OBJECT

public:
    static constexpr int width = 780;
    static constexpr int height = 540;

    explicit SettingsWindowController(QObject *parent = nullptr);
    ~SettingsWindowController() override;

    // Shows the window in front, centred when it was not on screen.
    void showWindow();
    [[nodiscard]] QQuickView *window() const { return m_window.get(); }

private:
    std::unique_ptr<QQuickView> m_window;
};
