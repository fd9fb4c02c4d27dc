#pragma once

#include "platform/UserError.h"

#include <QString>

// Opening the camera failed. `kind` says whether there was no camera at all, one this
// user may not open, or one that could not be used for another reason; `detail` is the
// system's own text for the failure, if any.
class CameraError : public UserError
{
public:
    enum class Kind { noCamera, cannotOpen, refused };

    explicit CameraError(Kind kind, QString detail = {})
        : UserError(sentence(kind, detail))
        , m_kind(kind)
        , m_detail(std::move(detail))
    {}

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const QString &detail() const noexcept { return m_detail; }

private:
    static QString sentence(Kind kind, const QString &detail)
    {
        QString text = kind == Kind::noCamera ? QStringLiteral("No camera was found.")
                                              : QStringLiteral("The camera could not be opened.");
        if (!detail.isEmpty())
            text += QLatin1Char(' ') + detail;
        return text;
    }

    Kind m_kind;
    QString m_detail;
};
