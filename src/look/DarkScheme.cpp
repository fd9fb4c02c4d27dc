/*
 * Builds one fixed dark palette and hands it out in two ways. applyToApplication sets it as the
 * application default. apply copies it role by role into a Qt Quick window's QML palette object,
 * looked up by property name. kRoleNames pairs each palette role with that object's property name,
 * and palette() builds a new palette on each call.
 */
#include "look/DarkScheme.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <array>
#include <utility>

namespace {

// Each role under the name the window's QML palette gives it.
constexpr std::array<std::pair<QPalette::ColorRole, const char *>, 20> kRoleNames{{
    {QPalette::AlternateBase, "alternateBase"},
    {QPalette::Base, "base"},
    {QPalette::BrightText, "brightText"},
    {QPalette::Button, "button"},
    {QPalette::ButtonText, "buttonText"},
    {QPalette::Dark, "dark"},
    {QPalette::Highlight, "highlight"},
    {QPalette::HighlightedText, "highlightedText"},
    {QPalette::Light, "light"},
    {QPalette::Link, "link"},
    {QPalette::LinkVisited, "linkVisited"},
    {QPalette::Mid, "mid"},
    {QPalette::Midlight, "midlight"},
    {QPalette::Shadow, "shadow"},
    {QPalette::Text, "text"},
    {QPalette::ToolTipBase, "toolTipBase"},
    {QPalette::ToolTipText, "toolTipText"},
    {QPalette::Window, "window"},
    {QPalette::WindowText, "windowText"},
    {QPalette::PlaceholderText, "placeholderText"},
}};

} // namespace

QPalette DarkScheme::palette()
{
    // The grounds of the panel's menus and sheets, a field a step below them, controls a
    // step above; light text, and the app's blue for selections.
    const QColor ground(0x2a, 0x2a, 0x2d);
    const QColor field(0x23, 0x23, 0x25);
    const QColor control(0x3a, 0x3a, 0x3d);
    const QColor text(0xf2, 0xf2, 0xf2);
    const QColor dimmed(0x80, 0x80, 0x84);
    const QColor blue(0x2f, 0x7b, 0xff);

    QPalette palette;
    // All three colour groups get the same colours with two exceptions: the text roles are dimmed
    // when disabled, and Highlight falls back to the control colour when disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, ground);
        palette.setColor(group, QPalette::Base, field);
        palette.setColor(group, QPalette::AlternateBase, QColor(0x30, 0x30, 0x33));
        palette.setColor(group, QPalette::Button, control);
        palette.setColor(group, QPalette::ToolTipBase, ground);
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
            palette.setColor(group, role, disabled ? dimmed : text);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        // Placeholder text is a partly transparent white, so a little of the field beneath shows
        // through.
        palette.setColor(group, QPalette::PlaceholderText, QColor(0xff, 0xff, 0xff, 0x5c));
        palette.setColor(group, QPalette::Highlight, disabled ? control : blue);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, QColor(0x64, 0xa0, 0xff));
        palette.setColor(group, QPalette::LinkVisited, QColor(0xa0, 0x8c, 0xff));
        palette.setColor(group, QPalette::Light, QColor(0x4a, 0x4a, 0x4e));
        palette.setColor(group, QPalette::Midlight, QColor(0x42, 0x42, 0x46));
        palette.setColor(group, QPalette::Mid, QColor(0x33, 0x33, 0x36));
        palette.setColor(group, QPalette::Dark, QColor(0x1a, 0x1a, 0x1c));
        palette.setColor(group, QPalette::Shadow, Qt::black);
    }
    return palette;
}

void DarkScheme::applyToApplication()
{
    QGuiApplication::setPalette(palette());
}

void DarkScheme::apply(QQuickWindow *window)
{
    // A null window is ignored.
    if (!window)
        return;
    // Qt 6.4 reaches a window's palette only through its QML property; each of its
    // colour groups takes the matching group of the scheme.
    QObject *windowPalette = window->property("palette").value<QObject *>();
    // A window with no "palette" property, or one that holds no object, is left unchanged.
    if (!windowPalette)
        return;
    // The scheme is built once here and read for all three groups.
    const QPalette scheme = palette();
    const std::array<std::pair<QPalette::ColorGroup, const char *>, 3> groups{{
        {QPalette::Active, "active"},
        {QPalette::Inactive, "inactive"},
        {QPalette::Disabled, "disabled"},
    }};
    for (const auto &[group, groupName] : groups) {
        // A colour group missing from the palette object is skipped, and the other groups are
        // still filled.
        QObject *colours = windowPalette->property(groupName).value<QObject *>();
        if (!colours)
            continue;
        // The 20 entries of kRoleNames match the 20 roles that palette() sets, so every colour the
        // scheme defines reaches the window.
        for (const auto &[role, roleName] : kRoleNames)
            colours->setProperty(roleName, scheme.color(group, role));
    }
}
