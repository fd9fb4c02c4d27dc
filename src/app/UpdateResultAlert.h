#pragma once

#include "core/UpdateService.h"

#include <QObject>

#include <memory>

class QQuickView;

// Shows the outcome of an update check the user asked for (and a background check
// that found a newer version) in a small dark window: the sentence, and for a newer
// version its download address with a button that opens it. One window, reused: a
// newer outcome replaces the one shown.
class UpdateResultAlert : public QObject
{
    Q_OBJECT

public:
    explicit UpdateResultAlert(QObject *parent = nullptr);
    ~UpdateResultAlert() override;

    void present(const UpdateCheckResult &result);

    // The window while it is shown, else null.
    [[nodiscard]] QQuickView *window() const;

private:
    void answer(bool download);

    std::unique_ptr<QQuickView> m_window;
    QUrl m_downloadUrl;
};
