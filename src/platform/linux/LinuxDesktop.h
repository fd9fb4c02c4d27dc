#pragma once

#include <QString>

// Which desktop the session runs, as far as the switches backed by its settings care:
// each desktop follows settings of its own.
enum class LinuxDesktop {
    // GNOME Shell and the desktops built on it, which follow GNOME's keys.
    gnome,
    // KDE Plasma, which follows its own configuration files and services.
    plasma,
    // Anything else: none of the settings the switches know is followed there.
    other,
};

// Read from XDG_CURRENT_DESKTOP, a colon-separated list of names, the most specific
// first: the first name known here decides.
[[nodiscard]] LinuxDesktop currentLinuxDesktop();
[[nodiscard]] LinuxDesktop linuxDesktopNamed(const QString &currentDesktop);
