#pragma once

#include <QString>
#include <QTest>

// The fakes are Python, which starts slowly on a busy machine: waits on them get a
// generous limit instead of Qt Test's 5 s.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 60000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 60000)

// The start of the fake `claude` and `codex` scripts: Python with helpers to speak JSON
// lines over the real pipes, record what the tool was given in $FAKE_LOG (its arguments,
// environment and every line it read) and print in pieces.
inline QString fakeCLIScript(const QString &body)
{
    return QStringLiteral(R"(#!/usr/bin/python3
import json, os, sys, time
LOG = '$FAKE_LOG'
def log(kind, value):
    with open(LOG, 'a') as f:
        f.write(json.dumps({kind: value}) + '\n')
log('args', sys.argv[1:])
log('env', dict(os.environ))
def send(obj):
    sys.stdout.write(json.dumps(obj) + '\n')
    sys.stdout.flush()
def raw(text):
    sys.stdout.write(text)
    sys.stdout.flush()
def recv():
    line = sys.stdin.readline()
    if not line:
        sys.exit(0)
    obj = json.loads(line)
    log('read', obj)
    return obj
def hang():
    # Stays until its input closes, as the tools do when their client goes.
    while sys.stdin.readline():
        pass
    sys.exit(0)
)") + body;
}
