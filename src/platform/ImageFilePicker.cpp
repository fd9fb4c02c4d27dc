#include "platform/ImageFilePicker.h"

#include "platform/FileDialogs.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>
#include <QWindow>

namespace {

// The toolkit's file dialog, which goes through the desktop's file-chooser portal where
// there is one. Shown without blocking, and above the status panel.
class DialogImageFilePicker : public ImageFilePicker
{
public:
    QCoro::Task<std::optional<QString>> chooseImage() override
    {
        QStringList patterns;
        const QList<QByteArray> formats = QImageReader::supportedImageFormats();
        for (const QByteArray &format : formats)
            patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
        auto dialog = std::make_unique<QFileDialog>();
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setNameFilter(QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        // Left alone it opens in the process's working folder, wherever the app was
        // started from.
        dialog->setDirectory(imagePickerFolder());
        QPointer<QWindow> over = QGuiApplication::focusWindow();
        FileDialogs::prepare(*dialog, over);
        QPointer<QFileDialog> shown(dialog.get());
        dialog->open();
        const int result = co_await qCoro(shown.data(), &QFileDialog::finished);
        if (shown)
            FileDialogs::closed(*shown, over);
        if (!shown || result != QDialog::Accepted || shown->selectedFiles().isEmpty())
            co_return std::nullopt;
        co_return shown->selectedFiles().constFirst();
    }
};

// Under the test harness no dialog is shown: the user "cancels" at once.
class CancellingImageFilePicker : public ImageFilePicker
{
public:
    QCoro::Task<std::optional<QString>> chooseImage() override { co_return std::nullopt; }
};

} // namespace

QString imagePickerFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

std::unique_ptr<ImageFilePicker> makeImageFilePicker(Facilities facilities)
{
    if (facilities == Facilities::inMemory)
        return std::make_unique<CancellingImageFilePicker>();
    return std::make_unique<DialogImageFilePicker>();
}
