#pragma once

#include <QList>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// What a test reads of the X server as another client does: replies it frees, atoms by
// name, and 32-bit properties as lists of numbers.
namespace XReplies {

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};

template <typename Reply> using Owned = std::unique_ptr<Reply, FreeDeleter>;

inline xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    Owned<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// A 32-bit property of a window as a list of numbers; empty when the window has none.
inline QList<quint32> cardinals(xcb_connection_t *connection, xcb_window_t window, const char *name)
{
    Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom(connection, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr));
    QList<quint32> values;
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    for (int index = 0; index < xcb_get_property_value_length(reply.get()) / 4; ++index)
        values.append(data[index]);
    return values;
}

} // namespace XReplies
