#!/bin/sh
# Runs a command on a virtual X server of its own. The server picks a free display number
# itself (-displayfd) and says which, so tests started side by side never pick the same
# number, as `xvfb-run -a`'s look at the lock files can, and then talk to another test's server.
#   sh with-xvfb.sh COMMAND [ARGUMENTS…]
set -u
fifo_dir=$(mktemp -d) || exit 1
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo_dir/display" >"$fifo_dir/xvfb.log" 2>&1 &
xvfb=$!
read -r number <"$fifo_dir/display"
if [ -z "${number:-}" ]; then
    cat "$fifo_dir/xvfb.log" >&2
    kill "$xvfb" 2>/dev/null
    rm -rf "$fifo_dir"
    echo "with-xvfb.sh: the virtual X server did not start" >&2
    exit 1
fi
DISPLAY=":$number" "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
rm -rf "$fifo_dir"
exit "$status"
