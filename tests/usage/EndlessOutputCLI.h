#pragma once

#include <QString>

// A CLI that writes to standard output without end, in 64 KiB writes with a little
// chatter on standard error after each: one endless line of 'a', or with the argument
// "json-lines" an endless run of short JSON lines. With "ignores-term" it ignores
// SIGTERM. Once its output is closed it notes in $FAKE_LOG how much of it got through
// ("pipe closed after N"), and goes on trying to write until it is ended. It is Python:
// run it with PATH set.
inline QString endlessOutputCLI()
{
    return QStringLiteral(R"(#!/usr/bin/python3
import os, signal, sys, time
if 'ignores-term' in sys.argv[1:]:
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
chunk = b'{}\n' * 21845 if 'json-lines' in sys.argv[1:] else b'a' * 65536
written = 0
def chatter():
    try:
        os.write(2, b'e' * 1024)
    except BrokenPipeError:
        pass
while True:
    try:
        written += os.write(1, chunk)
    except BrokenPipeError:
        break
    chatter()
with open('$FAKE_LOG', 'a') as log:
    log.write('pipe closed after %d\n' % written)
while True:
    try:
        os.write(1, chunk)
    except BrokenPipeError:
        pass
    chatter()
    time.sleep(0.01)
)");
}
