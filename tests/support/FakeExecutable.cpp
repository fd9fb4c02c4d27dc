/*
 * Writes a script into a temporary folder and makes it executable. installAs points a ToolPaths
 * tool at it, and the destructor clears that override again.
 */
#include "support/FakeExecutable.h"

#include <QFile>

FakeExecutable::FakeExecutable(const QString &script, const QString &name)
{
    Q_ASSERT(m_dir.isValid());
    m_path = m_dir.filePath(name);
    QString body = script;
    if (!body.startsWith(QLatin1String("#!")))
        body.prepend(QStringLiteral("#!/bin/sh\n"));
    // The log path is written into the script text itself, so the script needs no environment
    // variable to find it.
    body.replace(QLatin1String("$FAKE_LOG"), logPath());

    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body.toUtf8()) < 0)
        qFatal("Couldn't write fake executable %s", qPrintable(m_path));
    file.close();
    // Only owner and group get access, and only the owner may write.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup);
}

FakeExecutable::~FakeExecutable()
{
    if (m_installedAs)
        ToolPaths::clearPath(*m_installedAs);
}

void FakeExecutable::installAs(ToolPaths::Tool tool)
{
    ToolPaths::setPath(tool, m_path);
    m_installedAs = tool;
}

QString FakeExecutable::logPath() const
{
    return m_dir.filePath(QStringLiteral("calls.log"));
}

QString FakeExecutable::log() const
{
    QFile file(logPath());
    // A script that never wrote to the log gives an empty string.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
