#pragma once

#include <QByteArray>

// A window with the Codes tab as the panel shows it, 360 pt wide; its `presence` is
// given when it is made.
inline const QByteArray kCodesTabHarness = R"(
import QtQuick
import Varnelo.Core
import Varnelo.Codes

Window {
    id: window

    required property PanelPresence presence

    width: 360
    height: 760
    color: "#121212"

    CodesTabView {
        objectName: "tab"
        width: 360
        presence: window.presence
    }
}
)";
