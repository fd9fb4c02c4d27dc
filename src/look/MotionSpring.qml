import QtQuick

// One spring of the motion kit: its response (the period of the undamped oscillation,
// in seconds) and damping fraction, and the same spring as SpringAnimation parameters.
// SpringAnimation steps v += spring · d − damping · v every 16 ms, so the stiffness
// k = (2π / response)² and the damping c = 2 · fraction · 2π / response become
// spring = k · 0.016 and damping = c · 0.016.
QtObject {
    required property real response
    required property real dampingFraction

    readonly property real omega: 2 * Math.PI / response
    readonly property real spring: omega * omega * 0.016
    readonly property real damping: 2 * dampingFraction * omega * 0.016
    // Stops when within this of the target, which is below a pixel or an opacity step.
    readonly property real epsilon: 0.002
}
