import QtQuick
import Varnelo.Look

// The toggle of every settings page: the pill switch tinted blue. It always shows
// `isOn`, the state it stands for; a click asks for the opposite through `flipped`, and
// the toggle follows once the state has changed (or stays, when the change failed).
// Its label is hidden; the row's title names it, and assistive technologies read `label`.
PillToggle {
    id: root

    required property string label
    required property bool isOn

    signal flipped(bool wanted)

    checked: root.isOn
    tint: Theme.varneloBlue
    Accessible.role: Accessible.CheckBox
    Accessible.name: root.label
    Accessible.checked: root.checked

    onToggled: {
        const wanted = root.checked;
        root.checked = Qt.binding(() => root.isOn);
        root.flipped(wanted);
    }
}
