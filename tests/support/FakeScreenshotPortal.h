#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

#include <sys/prctl.h>

// One pending request of the fake portal; Close() ends it without an answer.
class FakeScreenshotRequest : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    bool closed = false;

public Q_SLOTS:
    void Close()
    {
        closed = true;
        Q_EMIT closedByClient();
    }

Q_SIGNALS:
    void closedByClient();
};

// The desktop's screenshot portal on the test's private bus, on a connection of its own
// as a real portal has. It answers each request with the scripted response, or holds it
// until the test responds.
class FakeScreenshotPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");

    explicit FakeScreenshotPortal(QDBusConnection connection)
        : m_connection(std::move(connection))
    {}

    bool registerOnBus()
    {
        return m_connection.registerObject(desktopPath, this, QDBusConnection::ExportAllSlots) &&
               m_connection.registerService(serviceName);
    }
    void unregisterFromBus()
    {
        m_connection.unregisterService(serviceName);
        m_connection.unregisterObject(desktopPath, QDBusConnection::UnregisterTree);
    }

    void respond(uint code, const QVariantMap &results)
    {
        QDBusMessage signal = QDBusMessage::createSignal(requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        signal << code << results;
        m_connection.send(signal);
    }

    // The answer given as soon as a request comes in; none holds it.
    std::optional<std::pair<uint, QVariantMap>> answer;
    QVariantMap lastOptions;
    QString requestPath;
    FakeScreenshotRequest request;
    int requests = 0;
    // Whether the caller was dumpable when its request came in. The real portal opens
    // /proc/<caller>/root then, which only root may open for a process that is not; this
    // fake shares the caller's process, so it asks the process itself.
    bool callerWasDumpable = false;

public Q_SLOTS:
    QDBusObjectPath Screenshot(const QString &, const QVariantMap &options)
    {
        ++requests;
        callerWasDumpable = ::prctl(PR_GET_DUMPABLE) == 1;
        lastOptions = options;
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        requestPath = desktopPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                      options.value(QStringLiteral("handle_token")).toString();
        m_connection.registerObject(requestPath, &request, QDBusConnection::ExportAllSlots);
        if (answer) {
            const auto [code, results] = *answer;
            QMetaObject::invokeMethod(
                this, [this, code, results] { respond(code, results); }, Qt::QueuedConnection);
        }
        Q_EMIT requested();
        return QDBusObjectPath(requestPath);
    }

Q_SIGNALS:
    void requested();

private:
    QDBusConnection m_connection;
};
