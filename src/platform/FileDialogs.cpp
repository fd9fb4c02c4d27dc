#include "platform/FileDialogs.h"

#include "platform/DesktopWindows.h"

#include <QCursor>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QWindow>

#include <algorithm>

namespace {

// The room the dialog gives its file list, in the dialog's own font: enough for a long
// file name beside a date, a size and a type.
constexpr int kWidthInCharacters = 110;
constexpr int kHeightInLines = 30;

// The screen a dialog opens on, as the toolkit picks it: that of the window it belongs to,
// else the pointer's.
const QScreen *screenOpenedOn(const QWindow *over)
{
    if (over && over->screen())
        return over->screen();
    if (const QScreen *pointers = QGuiApplication::screenAt(QCursor::pos()))
        return pointers;
    return QGuiApplication::primaryScreen();
}

} // namespace

void FileDialogs::prepare(QFileDialog &dialog, QWindow *over)
{
    if (over) {
        // The dialog's own window, made now so it can belong to `over`.
        dialog.winId();
        if (QWindow *window = dialog.windowHandle())
            window->setTransientParent(over);
    }
    layOut(dialog, screenOpenedOn(over));
}

void FileDialogs::closed(const QFileDialog &dialog, QWindow *over)
{
    DesktopWindows::giveFocusBack(over, dialog.windowHandle());
}

std::optional<QString> FileDialogs::chosenFile(QFileDialog &dialog)
{
    QWindow *over = QGuiApplication::focusWindow();
    prepare(dialog, over);
    const int result = dialog.exec();
    closed(dialog, over);
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void FileDialogs::layOut(QFileDialog &dialog, const QScreen *screen)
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
    if (screen)
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog.resize(size.expandedTo(dialog.minimumSizeHint()));
}
