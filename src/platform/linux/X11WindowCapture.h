#pragma once

#include "platform/WindowCapture.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

// A window pick on X11: the pointer turns into a cross-hair until a left click picks
// the window under it (a right click or Escape cancels); clicks on Varnelo's own
// windows are ignored. The capture reads that window's area of the screen once.
class X11WindowCapture : public QObject, public WindowCapture, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Null without an X11 connection.
    static std::unique_ptr<X11WindowCapture> create();
    ~X11WindowCapture() override;

    QCoro::Task<std::unique_ptr<PickedWindow>> pickWindow(CancellationToken cancel) override;
    [[nodiscard]] bool excludesOwnWindows() const override { return true; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // One pointer press during a pick: `child` is the root's child under the pointer.
    void handlePress(uint8_t button, uint32_t child);
    // One key press during a pick.
    void handleKey(uint8_t keycode);
    [[nodiscard]] bool isPicking() const { return m_picking; }

Q_SIGNALS:
    void finished();

private:
    X11WindowCapture(xcb_connection_t *connection, uint32_t root);
    [[nodiscard]] bool isOwnWindow(uint32_t topLevel) const;
    [[nodiscard]] uint32_t topLevelOf(uint32_t window) const;
    void finish(std::optional<uint32_t> picked);
    // Gives the pointer and keyboard back and frees the pick's cross-hair.
    void releaseGrab();
    // The keycodes that give Escape in the current keyboard mapping.
    [[nodiscard]] QList<uint8_t> escapeKeycodes() const;

    xcb_connection_t *m_connection;
    uint32_t m_root;
    bool m_picking = false;
    bool m_done = false;
    uint32_t m_font = 0;
    uint32_t m_cursor = 0;
    std::optional<uint32_t> m_picked;
    QList<uint8_t> m_escapeKeycodes;
};
