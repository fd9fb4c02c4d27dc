#pragma once

#include "support/XReplies.h"

#include <QRect>

#include <xcb/xcb.h>

#include <cstdlib>

// An embedding tray on a connection of its own, as a panel's is: a bar along the top of the
// screen that takes the screen's tray selection when the test says, announces itself to
// the root window, and embeds the icon that asks to dock. It ends as trays do: by destroying
// its window, by giving the selection up and keeping the window, or by its client leaving
// the server.
class FakeEmbeddingTray
{
public:
    FakeEmbeddingTray()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~FakeEmbeddingTray()
    {
        if (m_connection) {
            goAway();
            xcb_disconnect(m_connection);
        }
    }
    FakeEmbeddingTray(const FakeEmbeddingTray &) = delete;
    FakeEmbeddingTray &operator=(const FakeEmbeddingTray &) = delete;

    [[nodiscard]] bool isValid() const { return m_connection && xcb_connection_has_error(m_connection) == 0; }

    bool appear(const QRect &bar)
    {
        // A tray that gave the selection up takes it again with the window it kept.
        if (m_bar == XCB_WINDOW_NONE) {
            m_bar = xcb_generate_id(m_connection);
            const uint32_t redirect = 1;
            xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_bar, m_root, int16_t(bar.x()), int16_t(bar.y()),
                              uint16_t(bar.width()), uint16_t(bar.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &redirect);
            xcb_map_window(m_connection, m_bar);
        }
        xcb_set_selection_owner(m_connection, m_bar, selection(), XCB_CURRENT_TIME);
        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = m_root;
        manager.type = XReplies::atom(m_connection, "MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection();
        manager.data.data32[2] = m_bar;
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&manager));
        return settle();
    }

    // Ends by destroying its window, the selection going with it.
    void goAway()
    {
        if (m_bar == XCB_WINDOW_NONE)
            return;
        xcb_destroy_window(m_connection, m_bar);
        m_bar = XCB_WINDOW_NONE;
        settle();
    }

    // Ends by giving the selection up; its window stays.
    void giveUp()
    {
        xcb_set_selection_owner(m_connection, XCB_WINDOW_NONE, selection(), XCB_CURRENT_TIME);
        settle();
    }

    // Ends by leaving the server, as a tray that exits does: the server destroys its window.
    void exit()
    {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        m_bar = XCB_WINDOW_NONE;
    }

    // Embeds the icon that asked to dock since the last look, `iconPlace` inside the bar;
    // false while none has asked.
    bool embedAskingIcon(const QRect &iconPlace)
    {
        const xcb_atom_t opcode = XReplies::atom(m_connection, "_NET_SYSTEM_TRAY_OPCODE");
        bool embedded = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == opcode &&
                message->data.data32[1] == 0) {
                const xcb_window_t icon = message->data.data32[2];
                xcb_reparent_window(m_connection, icon, m_bar, int16_t(iconPlace.x()), int16_t(iconPlace.y()));
                const uint32_t size[] = {uint32_t(iconPlace.width()), uint32_t(iconPlace.height())};
                xcb_configure_window(m_connection, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                xcb_map_window(m_connection, icon);
                embedded = true;
            }
            std::free(event);
        }
        xcb_flush(m_connection);
        return embedded;
    }

private:
    xcb_atom_t selection() const { return XReplies::atom(m_connection, "_NET_SYSTEM_TRAY_S0"); }

    // Returns once the server has carried out every request sent so far, so what the test
    // does next, on this connection or another, comes after them.
    bool settle()
    {
        XReplies::Owned<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return reply && isValid();
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_bar = XCB_WINDOW_NONE;
};
