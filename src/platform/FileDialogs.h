#pragma once

#include <QString>

#include <optional>

class QFileDialog;
class QScreen;
class QWindow;

// The toolkit's file dialogs, each asked over the window in use: it opens on that window's
// screen, belongs to it, and gives it the focus back once it closes.
namespace FileDialogs {

// Readies `dialog` to open over `over` (none: over no window in particular). Call before it
// is shown.
void prepare(QFileDialog &dialog, QWindow *over);

// After `dialog`, asked over `over`, has closed: where it held the focus, `over` has it again.
void closed(const QFileDialog &dialog, QWindow *over);

// Runs `dialog` to its end over the window that has the focus now: the file chosen, none
// when the user cancelled.
[[nodiscard]] std::optional<QString> chosenFile(QFileDialog &dialog);

// Where the desktop offers no file chooser of its own, lays out the toolkit's dialog so its
// file list shows every column whole: the size, type and date columns as wide as what they
// show (they follow it into another folder), the name taking the rest, and the dialog wide
// enough for all four, whole on `screen`. Does nothing to the desktop's own dialog.
void layOut(QFileDialog &dialog, const QScreen *screen);

} // namespace FileDialogs
