#include "platform/ProvidedSingleton.h"
#include "platform/TestEnvironment.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

namespace {

// A singleton of the provided kind, as the app's states are.
class Probe : public QObject, public ProvidedSingleton<Probe>
{
    Q_OBJECT
    Q_PROPERTY(int value READ value CONSTANT)

public:
    explicit Probe(int value, QObject *parent = nullptr)
        : QObject(parent)
        , m_value(value)
    {}

    [[nodiscard]] int value() const { return m_value; }

private:
    int m_value;
};

void registerProbe()
{
    qmlRegisterSingletonType<Probe>("Varnelo.Test", 1, 0, "Probe",
                                    [](QQmlEngine *qml, QJSEngine *js) { return Probe::create(qml, js); });
}

// What the view sees of the singleton: its object and its value.
QObject *readProbe(QQmlEngine &engine)
{
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Varnelo.Test\nQtObject { property QtObject probe: Probe; "
                      "property int value: Probe.value }",
                      QUrl(QStringLiteral("qrc:/tst_providedsingleton/Reader.qml")));
    std::unique_ptr<QObject> reader(component.create());
    if (!reader)
        return nullptr;
    return reader->property("probe").value<QObject *>();
}

// The child's cases: each leaves nothing provided by the time an engine asks.
int runChild(const QString &situation)
{
    if (situation == QLatin1String("destroyed")) {
        auto probe = std::make_unique<Probe>(1);
        Probe::provide(probe.get());
    } else if (situation == QLatin1String("withdrawn")) {
        static Probe probe(2);
        Probe::provide(&probe);
        Probe::provide(nullptr);
    }
    QQmlEngine engine;
    readProbe(engine);
    return 0; // Reached only when asking did not stop the process.
}

} // namespace

class TestProvidedSingleton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Probe::provide(nullptr); }

    // Every engine borrows the one provided object and none of them deletes it.
    void everyEngineBorrowsTheProvidedObject()
    {
        Probe probe(42);
        QPointer<Probe> watched(&probe);
        Probe::provide(&probe);
        {
            QQmlEngine first;
            QQmlEngine second;
            QCOMPARE(readProbe(first), &probe);
            QCOMPARE(readProbe(second), &probe);
            QCOMPARE(QJSEngine::objectOwnership(&probe), QJSEngine::CppOwnership);
            first.collectGarbage();
        }
        QVERIFY(watched);
        QCOMPARE(watched->value(), 42);
    }

    // Asking before anything is provided, or after the object went, stops the process
    // naming the type; it never makes an object of its own.
    void askingWithNothingProvidedStopsTheProcess_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("never provided") << "never";
        QTest::newRow("provided object destroyed") << "destroyed";
        QTest::newRow("withdrawn") << "withdrawn";
    }

    void askingWithNothingProvidedStopsTheProcess()
    {
        QFETCH(QString, situation);
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--child"), situation});
        child.start();
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QString output = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(output.contains(QLatin1String("Probe was asked for by a QML engine before its owner provided it")),
                 qPrintable(output));
    }
};

int main(int argc, char *argv[])
{
    TestEnvironment::markRunningTests();
    QCoreApplication app(argc, argv);
    registerProbe();
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(QString::fromLocal8Bit(argv[2]));
    TestProvidedSingleton test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_providedsingleton.moc"
