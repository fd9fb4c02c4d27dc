#pragma once

#include "codes/adding/AddAccountFlow.h"
#include "codes/adding/GoogleImportPresenting.h"
#include "platform/ImageFilePicker.h"
#include "platform/WindowCapture.h"

#include <QCoroSignal>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// The status panel controller as the flow sees it: records what it is asked to do, and
// closes the camera window the way its window controller would (telling the flow).
class FakePresenter : public QObject, public GoogleImportPresenting
{
    Q_OBJECT
    Q_INTERFACES(GoogleImportPresenting)

public:
    void showPanel() override { ++panelShown; }
    void showCamera(ImportReviewModel *model) override
    {
        cameraModel = model;
        cameraOpen = true;
        ++cameraShown;
    }
    void closeCamera() override
    {
        if (!cameraOpen)
            return;
        cameraOpen = false;
        if (flow)
            flow->cameraClosed();
    }

    QPointer<AddAccountFlow> flow;
    QPointer<ImportReviewModel> cameraModel;
    bool cameraOpen = false;
    int cameraShown = 0;
    int panelShown = 0;
};

// An open panel that answers with a scripted path, or cancels; while held it stays
// open until the test releases it.
class FakeImagePicker : public QObject, public ImageFilePicker
{
    Q_OBJECT

public:
    QCoro::Task<std::optional<QString>> chooseImage() override
    {
        ++opened;
        if (held)
            co_await qCoro(this, &FakeImagePicker::released);
        co_return chosen;
    }
    void release()
    {
        held = false;
        Q_EMIT released();
    }

    std::optional<QString> chosen;
    bool held = false;
    int opened = 0;

Q_SIGNALS:
    void released();
};

// A picked window whose capture gives a scripted image, or fails.
class FakePickedWindow : public PickedWindow
{
public:
    FakePickedWindow(QImage image, bool fails)
        : m_image(std::move(image))
        , m_fails(fails)
    {}
    QCoro::Task<QImage> capture() override
    {
        if (m_fails)
            throw std::runtime_error("capture failed");
        co_return m_image;
    }

private:
    QImage m_image;
    bool m_fails;
};

// A window picker with a scripted outcome. A held picker stays up until the test
// answers or the caller cancels it, as the desktop's would.
class FakeWindowCapture : public QObject, public WindowCapture
{
    Q_OBJECT

public:
    enum class Outcome { pick, cancel, fail, captureFails };

    QCoro::Task<std::unique_ptr<PickedWindow>> pickWindow(CancellationToken cancel) override
    {
        ++picks;
        isUp = true;
        if (held) {
            cancel.onCancelled(this, [this] { Q_EMIT answered(); });
            co_await qCoro(this, &FakeWindowCapture::answered);
        }
        isUp = false;
        if (cancel.isCancelled() || outcome == Outcome::cancel)
            throw CancelledError();
        if (outcome == Outcome::fail)
            throw WindowPickFailed();
        co_return std::make_unique<FakePickedWindow>(image, outcome == Outcome::captureFails);
    }
    [[nodiscard]] bool excludesOwnWindows() const override { return true; }

    void answer()
    {
        held = false;
        Q_EMIT answered();
    }

    Outcome outcome = Outcome::pick;
    QImage image;
    bool held = false;
    bool isUp = false;
    int picks = 0;

Q_SIGNALS:
    void answered();
};
