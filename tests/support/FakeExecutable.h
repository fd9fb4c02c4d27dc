#pragma once

#include "platform/ToolPaths.h"

#include <QString>
#include <QTemporaryDir>

#include <optional>

// A small executable written for one test: a script (shell by default, or any
// interpreter named in its first line) in a temporary folder, removed with the
// object. Point a tool at it with installAs(); the override is undone on destruction.
class FakeExecutable
{
public:
    // `script` is the whole file; without a "#!" line it runs under /bin/sh.
    explicit FakeExecutable(const QString &script, const QString &name = QStringLiteral("fake-tool"));
    ~FakeExecutable();
    FakeExecutable(const FakeExecutable &) = delete;
    FakeExecutable &operator=(const FakeExecutable &) = delete;

    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] QString folder() const { return m_dir.path(); }

    // Makes ToolPaths answer this fake for `tool` until the object is destroyed.
    void installAs(ToolPaths::Tool tool);

    // A file in the fake's folder the script can append to (its path is in the
    // script as $FAKE_LOG when written with logPath()), for checking what was run.
    [[nodiscard]] QString logPath() const;
    [[nodiscard]] QString log() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::optional<ToolPaths::Tool> m_installedAs;
};
