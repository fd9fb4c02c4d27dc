#pragma once

#include "platform/ScreenSaverControl.h"

// The macOS screen saver, started by opening its engine application. Telling whether
// the engine runs needs the workspace's list of running applications, an AppKit call
// that the macOS build supplies in a subclass.
class MacScreenSaverControl : public ScreenSaverControl
{
public:
    static inline const QString enginePath = QStringLiteral("/System/Library/CoreServices/ScreenSaverEngine.app");

    // `engine` is the engine application's path; other paths are for tests.
    explicit MacScreenSaverControl(QString engine = enginePath);

    [[nodiscard]] bool isAvailable() const override;
    QCoro::Task<void> start() override;

private:
    QString m_engine;
};
