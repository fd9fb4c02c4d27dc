import QtQuick
import Varnelo.Settings

// The settings window's content: the sidebar and the pages.
SettingsView {}
