import QtQuick
import Varnelo.Look
import Varnelo.Settings

// The settings window's content: the sidebar and the pages.
SettingsView {
    ToolTipLook {}
}
