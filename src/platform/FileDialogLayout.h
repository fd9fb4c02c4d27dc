#pragma once

class QFileDialog;

// Lays out the toolkit's own file dialog, where the desktop offers no file chooser of its
// own, so its file list shows every column whole: the size, type and date columns as wide
// as what they show (they follow it into another folder), the name taking the rest, and
// the dialog wide enough for all four. Call before the dialog is shown. Does nothing to
// the desktop's own dialog.
void layOutFileDialog(QFileDialog &dialog);
