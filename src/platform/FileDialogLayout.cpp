#include "platform/FileDialogLayout.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace {

// The room the dialog gives its file list, in the dialog's own font: enough for a long
// file name beside a date, a size and a type.
constexpr int kWidthInCharacters = 110;
constexpr int kHeightInLines = 30;

} // namespace

void layOutFileDialog(QFileDialog &dialog)
{
    // The desktop's own dialog has no widgets of the toolkit's.
    auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!details)
        return;
    // The toolkit sizes these columns for sample texts once, narrower than a size in
    // bytes, a type's name or a date and time often are, and cuts what does not fit.
    QHeaderView *header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);

    const QFontMetrics metrics(dialog.font());
    QSize size(std::max(dialog.width(), metrics.averageCharWidth() * kWidthInCharacters),
               std::max(dialog.height(), metrics.lineSpacing() * kHeightInLines));
    // Whole on the screen it opens on.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog.resize(size.expandedTo(dialog.minimumSizeHint()));
}
