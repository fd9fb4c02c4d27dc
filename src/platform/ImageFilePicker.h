#pragma once

#include "platform/Facilities.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// The open panel of the add-account flow: one image file, chosen in a dialog that
// stays above the status panel. Main thread.
class ImageFilePicker
{
public:
    virtual ~ImageFilePicker() = default;
    // The chosen file's path; none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseImage() = 0;
};

// Where the dialog opens: the user's pictures folder, or the home folder where there is none.
[[nodiscard]] QString imagePickerFolder();

// The desktop's file dialog; under the test harness one that is cancelled at once.
[[nodiscard]] std::unique_ptr<ImageFilePicker> makeImageFilePicker(Facilities facilities);
