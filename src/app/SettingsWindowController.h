#pragma once

#include <QObject>

#include <memory>

class QQuickView;
class SwitchStore;

// Hosts the settings view in an ordinary titled window. The window is created once
// and reused: closing only hides it, and the next showWindow() centres it again.
class SettingsWindowController : public QObject
{
    Q_OBJECT

public:
    static constexpr int width = 780;
    static constexpr int height = 540;

    explicit SettingsWindowController(SwitchStore &store, QObject *parent = nullptr);
    ~SettingsWindowController() override;

    // Shows the window in front, centred when it was not on screen.
    void showWindow();
    [[nodiscard]] QQuickView *window() const { return m_window.get(); }

private:
    SwitchStore &m_store;
    std::unique_ptr<QQuickView> m_window;
};
