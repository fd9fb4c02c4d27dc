import QtQuick
import Varnelo.Look
import Varnelo.Core
import Varnelo.Settings

// The settings window's content, 780 × 540: the sidebar, a divider and the page of the
// shown tab. Each tab change inserts a fresh page; after a pick in the sidebar it slides
// up 6 points while fading in and the old page fades out, while a request from elsewhere
// swaps the page at once.
//
// Pages are made at run time (a host per page, created into the page area), which bound
// components do not allow; the host's component refers to nothing outside itself.
Item {
    id: root

    readonly property alias selection: selection
    // Where the pages go: right of the sidebar.
    readonly property alias pageArea: detail
    // The page on screen, for tests.
    property QtObject currentPage: null
    // Counts the pages shown; a page whose number is no longer current leaves.
    property int generation: 0

    function showPage(animated: bool) {
        const old = root.currentPage;
        root.generation += 1;
        root.currentPage = pageHost.createObject(detail, {
            tab: selection.shownTab,
            generation: root.generation,
            currentGeneration: Qt.binding(() => root.generation),
            animatesIn: animated,
            width: Qt.binding(() => detail.width),
            height: Qt.binding(() => detail.height)
        });
        // After a pick the old page fades out by itself; otherwise it goes at once.
        if (old && !animated)
            old.destroy();
    }

    width: 780
    height: 540

    Component.onCompleted: root.showPage(false)

    SettingsTabSelection {
        id: selection

        preferences: AppPreferences
        onShownTabChanged: root.showPage(selection.lastChangeWasPick)
    }

    Rectangle {
        anchors.fill: parent
        color: "#1c1c1e"
    }

    SettingsSidebar {
        id: sidebar

        height: root.height
        selectedTab: selection.shownTab
        onPicked: tab => selection.pick(tab)
    }

    Rectangle {
        id: divider

        x: sidebar.width
        width: 1
        height: root.height
        color: Theme.primaryAt(0.1)
    }

    // The pages start right at the top: the window's title bar is a real one above the
    // content, not a see-through one drawn over it that the pages would have to clear.
    Item {
        id: detail

        x: divider.x + divider.width
        y: 0
        width: root.width - detail.x
        height: root.height - detail.y
        clip: true
    }

    Component {
        id: pageHost

        SettingsPageHost {
            id: host

            function pageFor(tab: string): Component {
                switch (tab) {
                case "customize":
                    return customizePage;
                case "shortcuts":
                    return shortcutsPage;
                case "deploys":
                    return deploysPage;
                case "codes":
                    return codesPage;
                case "usage":
                    return usagePage;
                case "about":
                    return aboutPage;
                default:
                    return generalPage;
                }
            }

            Loader {
                anchors.fill: parent
                sourceComponent: host.pageFor(host.tab)
            }

            // Declared here, beside the loader that builds them.
            Component {
                id: generalPage

                GeneralSettingsTab {}
            }
            Component {
                id: customizePage

                CustomizeSettingsTab {}
            }
            Component {
                id: shortcutsPage

                ShortcutsSettingsTab {}
            }
            Component {
                id: deploysPage

                DeploysSettingsTab {}
            }
            Component {
                id: usagePage

                UsageSettingsTab {}
            }
            Component {
                id: codesPage

                CodesSettingsTab {}
            }
            Component {
                id: aboutPage

                AboutSettingsTab {}
            }
        }
    }
}
