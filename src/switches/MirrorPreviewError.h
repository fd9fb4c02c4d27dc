#pragma once

#include "platform/UserError.h"

// Why the mirror preview shows no picture; the card shows the sentence in place
// of the camera's picture.
class MirrorPreviewError : public UserError
{
public:
    enum class Case { noCamera, cannotUseCamera };

    explicit MirrorPreviewError(Case errorCase)
        : UserError(description(errorCase))
        , m_case(errorCase)
    {}

    [[nodiscard]] Case errorCase() const noexcept { return m_case; }

    [[nodiscard]] static QString description(Case errorCase)
    {
        switch (errorCase) {
        case Case::noCamera:
            return QStringLiteral("No camera was found.");
        case Case::cannotUseCamera:
            break;
        }
        return QStringLiteral("Varnelo couldn't start the camera preview.");
    }

private:
    Case m_case;
};
