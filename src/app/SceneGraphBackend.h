#pragma once

#include <QString>

// Which Qt Quick scene-graph backend draws the panel. Measured on X11 without a GPU
// (bench/startup.py), Mesa's software OpenGL (llvmpipe) raises the app from 42 MB to
// 139 MB when the panel first opens, Qt Quick's own software renderer to 70 MB, for the
// same picture:
// the panel draws only rectangles, text, images and one antialiased shape, all of which
// the software renderer draws alike, and its motion is the same animations either way.
// So where OpenGL could only be software, the software renderer draws; a GPU keeps Qt's
// default. A backend the user chose through Qt's own variables is left alone.
namespace SceneGraphBackend {

enum class Choice { qtDefault, software };

// What the choice rests on, read from the machine by observe().
struct Machine {
    // QT_QUICK_BACKEND or QSG_RHI_BACKEND is set.
    bool userChose = false;
    // LIBGL_ALWAYS_SOFTWARE is set to a true value: Mesa renders on the CPU.
    bool openGLForcedToSoftware = false;
    // A GPU render node (/dev/dri/renderD*) can be opened.
    bool hasGpuRenderNode = false;
    // The Qt platform plug-in.
    QString platformName;
};

[[nodiscard]] Choice choose(const Machine &machine);
[[nodiscard]] Machine observe();
// Applies the choice for this machine; before the first Qt Quick window is made.
void applyForThisMachine();

} // namespace SceneGraphBackend
