#!/usr/bin/env python3
"""Runs scripts/check-user-texts over a small source tree: it names every text a user
reads that names a macOS facility, and none of the identifiers, keys, symbol names,
comments, log lines or macOS-only code around them."""
import sys

import checktree

FILES = {
    "settings/Page.qml": '''import QtQuick
// Kept in the Keychain on macOS: a comment, not a text.
Item {
    objectName: "cleanMacConfirmation"
    property string icon: "externaldrive.fill.badge.icloud"
    property string shown: "Found on this Mac"
    property string asked: qsTr("Open System Settings to allow it")
    property string fine: "Two-factor codes, kept in your login keyring."
    property string night: "Night Shift"
    property string stored: "nightShift"
    property string symbol: "menubar.rectangle"
    property string heading: "MENU BAR"
    property string where: qsTr("Varnelo lives in your menu bar.")
}
''',
    "codes/Store.cpp": '''#include "core/KeychainStore.h"
static const QString key = QStringLiteral("cleanMac.confirmed.v1");
Q_LOGGING_CATEGORY(lcCleanMac, "Varnelo.CleanMac")
void f()
{
    qCCritical(lcCodes, "iCloud Keychain unavailable, keeping codes on this Mac: %s",
               "still the log call");
    /* "Touch ID" in a block comment */
    setError(QStringLiteral("Couldn't read your codes from the Keychain."));
#ifdef Q_OS_MACOS
    setError(QStringLiteral("lsof is not available on this Mac."));
    setTitle(QStringLiteral("Menu Bar"));
#else
    setError(QStringLiteral("Touch ID is missing here."));
#endif
#if !defined(Q_OS_MACOS)
    setError(QStringLiteral("fine"));
#else
    setError(QStringLiteral("Reveal in Finder"));
#endif
    const char *raw = R"(Login Items)";
}
''',
    "platform/mac/MacThing.cpp": 'const char *t = "Open System Settings";\n',
}

EXPECTED = [
    'codes/Store.cpp:9: "Couldn\'t read your codes from the Keychain." names Keychain',
    'codes/Store.cpp:14: "Touch ID is missing here." names Touch ID',
    'codes/Store.cpp:21: "Login Items" names Login Items',
    'settings/Page.qml:6: "Found on this Mac" names Mac',
    'settings/Page.qml:7: "Open System Settings to allow it" names System Settings',
    'settings/Page.qml:9: "Night Shift" names Night Shift',
    'settings/Page.qml:12: "MENU BAR" names MENU BAR',
    'settings/Page.qml:13: "Varnelo lives in your menu bar." names menu bar',
]


def main():
    returncode, lines, stderr = checktree.run_over_tree("check-user-texts", FILES)
    found = [line.split(", which")[0] for line in lines]
    return checktree.verdict(returncode, found, EXPECTED, stderr)


if __name__ == "__main__":
    sys.exit(main())
