#pragma once

#include "platform/GlobalClickMonitor.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>

struct xcb_connection_t;

// Raw button events of the XInput 2 extension, selected on the root window: X11
// delivers them to every client that asks, whichever window the press lands in.
class X11GlobalClickMonitor : public GlobalClickMonitor, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Null without an X11 connection or without XInput 2.
    static std::unique_ptr<X11GlobalClickMonitor> create();
    ~X11GlobalClickMonitor() override;

    void start() override;
    void stop() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    X11GlobalClickMonitor(xcb_connection_t *connection, uint32_t rootWindow, uint8_t inputOpcode);
    void select(uint32_t mask);

    xcb_connection_t *m_connection;
    uint32_t m_rootWindow;
    uint8_t m_inputOpcode;
    bool m_running = false;
};
