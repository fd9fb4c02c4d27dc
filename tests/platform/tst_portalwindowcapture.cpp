#include "platform/linux/PortalWindowCapture.h"

#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");

// One pending request of the fake portal; Close() ends it without an answer.
class FakeRequest : public QObject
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

// The screenshot portal on the test's private bus, on a connection of its own. It
// answers each request with the scripted response, or holds it until told.
class FakeScreenshotPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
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
    FakeRequest request;

public Q_SLOTS:
    QDBusObjectPath Screenshot(const QString &, const QVariantMap &options)
    {
        lastOptions = options;
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        requestPath = desktopPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                      options.value("handle_token").toString();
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

} // namespace

class TestPortalWindowCapture : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeScreenshotPortal> m_portal;
    QTemporaryDir m_dir;

    std::shared_ptr<TaskOutcome<QImage>> pickAndCapture(PortalWindowCapture &capture, CancellationToken token = {})
    {
        return startTask([](PortalWindowCapture &capture, CancellationToken token) -> QCoro::Task<QImage> {
            QCoro::Task<std::unique_ptr<PickedWindow>> picking = capture.pickWindow(token);
            const std::unique_ptr<PickedWindow> picked = co_await std::move(picking);
            QCoro::Task<QImage> capturing = picked->capture();
            const QImage image = co_await std::move(capturing);
            co_return image;
        }(capture, std::move(token)));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void init()
    {
        auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        QVERIFY(connection.isConnected());
        m_portal = std::make_unique<FakeScreenshotPortal>(connection);
        QVERIFY(m_portal->registerOnBus());
    }

    void cleanup()
    {
        m_portal->unregisterFromBus();
        m_portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    void aPickedWindowIsReadAndItsFileRemoved()
    {
        QImage shot(40, 30, QImage::Format_RGB32);
        shot.fill(Qt::blue);
        const QString file = m_dir.filePath(QStringLiteral("shot.png"));
        QVERIFY(shot.save(file));
        m_portal->answer = std::pair<uint, QVariantMap>(0, {{"uri", QUrl::fromLocalFile(file).toString()}});

        PortalWindowCapture capture;
        auto outcome = pickAndCapture(capture);
        QTRY_VERIFY(outcome->finished);
        QVERIFY2(!outcome->error, outcome->errorText());
        QCOMPARE(outcome->value->size(), QSize(40, 30));
        QCOMPARE(m_portal->lastOptions.value("interactive").toBool(), true);
        QVERIFY(!QFile::exists(file));
    }

    void closingThePickerIsACancellation()
    {
        m_portal->answer = std::pair<uint, QVariantMap>(1, {});
        PortalWindowCapture capture;
        auto outcome = pickAndCapture(capture);
        QTRY_VERIFY(outcome->finished);
        QVERIFY(outcome->errorAs<CancelledError>());
    }

    void aFailedPickIsAFailure_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("uri");
        QTest::newRow("portal error") << 2u << "";
        QTest::newRow("no file") << 0u << "";
        QTest::newRow("not an image") << 0u << "file:///nonexistent/shot.png";
    }

    void aFailedPickIsAFailure()
    {
        QFETCH(uint, code);
        QFETCH(QString, uri);
        m_portal->answer = std::pair<uint, QVariantMap>(code, {{"uri", uri}});
        PortalWindowCapture capture;
        auto outcome = pickAndCapture(capture);
        QTRY_VERIFY(outcome->finished);
        QVERIFY(outcome->errorAs<WindowPickFailed>());
    }

    void cancellingClosesThePortalRequest()
    {
        PortalWindowCapture capture;
        CancellationSource source;
        QSignalSpy requested(m_portal.get(), &FakeScreenshotPortal::requested);
        auto outcome = pickAndCapture(capture, source.token());
        QVERIFY(requested.wait());
        source.cancel();
        QTRY_VERIFY(outcome->finished);
        QVERIFY(outcome->errorAs<CancelledError>());
        QTRY_VERIFY(m_portal->request.closed);
    }

    void withoutAPortalThePickerFails()
    {
        m_portal->unregisterFromBus();
        PortalWindowCapture capture;
        auto outcome = pickAndCapture(capture);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 30000);
        QVERIFY(outcome->errorAs<WindowPickFailed>());
        QVERIFY(m_portal->registerOnBus());
    }
};

VARNELO_TEST_MAIN(TestPortalWindowCapture)
#include "tst_portalwindowcapture.moc"
