#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Keeps one Varnelo per user session. The first instance listens on a local
// socket; a later launch hands over to it (the running instance opens its panel)
// and exits, so a second tray icon never appears.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &name = defaultName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's path in the user's runtime folder, named for the login session and
    // the display, so each user, session and display gets its own app.
    [[nodiscard]] static QString defaultName();

    // True when this process became the running instance. False when another
    // instance answered: it has been asked to reopen, and this process should exit.
    bool claim();

Q_SIGNALS:
    // A later launch asked the running instance to show itself.
    void reopenRequested();

private:
    void acceptConnections();

    QString m_name;
    QLocalServer *m_server = nullptr;
};
