#pragma once

#include <QMetaType>
#include <QString>

// One process listening on a tracked TCP port, as the last scan saw it.
struct LocalhostServer {
    Q_GADGET
    Q_PROPERTY(qint64 port MEMBER port CONSTANT)
    Q_PROPERTY(qint64 pid MEMBER pid CONSTANT)
    Q_PROPERTY(QString command MEMBER command CONSTANT)
    Q_PROPERTY(QString id READ id CONSTANT)

public:
    qint64 port = 0;
    qint64 pid = 0;
    // The command name in the scanner's first column.
    QString command;

    // "<pid>-<port>": one process may listen on several ports, and several
    // processes on one port.
    [[nodiscard]] QString id() const { return QStringLiteral("%1-%2").arg(pid).arg(port); }

    bool operator==(const LocalhostServer &other) const = default;
};

Q_DECLARE_METATYPE(LocalhostServer)
