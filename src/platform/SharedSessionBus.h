#pragma once

// GLib's shared connection to the session bus, which the desktop's settings backend
// (dconf) and the Secret Service client use inside this process. GLib makes that
// connection raise SIGTERM when the bus goes away, ending the process without its
// quit steps; the bus going away is not a reason for Varnelo to end.
namespace SharedSessionBus {

// Turns that off for the life of the process. Asynchronous (it never waits on the
// bus) and idempotent; call it before anything else uses the bus. Does nothing on
// platforms without GLib's connection.
void keepFromEndingTheProcess();

// Whether the connection is set up not to end the process (false until the
// asynchronous connection is made, and always where there is none).
[[nodiscard]] bool isKept();

} // namespace SharedSessionBus
