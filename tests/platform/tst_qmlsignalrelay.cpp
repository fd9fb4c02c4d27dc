/*
 * Checks QmlSignalRelay::forSignal, which takes a signal that exists only in a QML object and
 * re-emits it on a typed C++ signal: relayed, relayedBool, relayedDouble or relayedString. init
 * compiles kSource into a fresh engine and object for each case, and cleanup destroys both, so no
 * relay carries over between cases. The cases cover values arriving on the right signal,
 * signatures that yield nullptr with a warning, and a relay going away with its object.
 */
#include "platform/QmlSignalRelay.h"
#include "support/TestMain.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <memory>

namespace {

// An object whose signals exist only in QML, as the app's views declare theirs.
const QByteArray kSource = R"(
import QtQml

QtObject {
    signal plain()
    signal flagged(bool value)
    signal measured(real height)
    signal named(string tab)
    signal counted(int count)
    signal paired(string first, string second)

    function emitAll() {
        plain()
        flagged(true)
        measured(412.5)
        named("codes")
        counted(3)
        paired("a", "b")
    }
}
)";

} // namespace

class TestQmlSignalRelay : public QObject
{
    Q_OBJECT

private:
    // The engine must outlive m_object, which its component created.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_object;

private Q_SLOTS:
    void init()
    {
        m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get());
        component.setData(kSource, QUrl(QStringLiteral("qrc:/tst_qmlsignalrelay/Signals.qml")));
        m_object.reset(component.create());
        QVERIFY2(m_object, qPrintable(component.errorString()));
    }

    void cleanup()
    {
        // The object goes before the engine that created it.
        m_object.reset();
        m_engine.reset();
    }

    void eachKindArrivesOnItsTypedSignalWithItsValue()
    {
        QmlSignalRelay *plain = QmlSignalRelay::forSignal(m_object.get(), "plain()");
        QmlSignalRelay *flagged = QmlSignalRelay::forSignal(m_object.get(), "flagged(bool)");
        // A QML real parameter is named double in the signature.
        QmlSignalRelay *measured = QmlSignalRelay::forSignal(m_object.get(), "measured(double)");
        QmlSignalRelay *named = QmlSignalRelay::forSignal(m_object.get(), "named(QString)");
        QVERIFY(plain && flagged && measured && named);
        QSignalSpy plainSpy(plain, &QmlSignalRelay::relayed);
        QSignalSpy flaggedSpy(flagged, &QmlSignalRelay::relayedBool);
        QSignalSpy measuredSpy(measured, &QmlSignalRelay::relayedDouble);
        QSignalSpy namedSpy(named, &QmlSignalRelay::relayedString);
        // A relay passes on its own signal only, never a neighbour's.
        QSignalSpy plainOnFlagged(flagged, &QmlSignalRelay::relayed);

        QVERIFY(QMetaObject::invokeMethod(m_object.get(), "emitAll"));

        QCOMPARE(plainSpy.count(), 1);
        // A QSignalSpy compares as a list of argument lists: one emission carrying true.
        QCOMPARE(flaggedSpy, (QList<QList<QVariant>>{{true}}));
        QCOMPARE(measuredSpy, (QList<QList<QVariant>>{{412.5}}));
        QCOMPARE(namedSpy, (QList<QList<QVariant>>{{QStringLiteral("codes")}}));
        QCOMPARE(plainOnFlagged.count(), 0);
    }

    // A missing signal, wrong argument types, an int parameter and two parameters all have no
    // relay.
    void signalsItCannotRelayGiveNoRelay_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("missing") << QByteArray("closed()");
        QTest::newRow("misspelt arguments") << QByteArray("flagged(QString)");
        QTest::newRow("an int") << QByteArray("counted(int)");
        QTest::newRow("two arguments") << QByteArray("paired(QString,QString)");
    }
    void signalsItCannotRelayGiveNoRelay()
    {
        QFETCH(QByteArray, signature);
        // Each refusal must log a matching warning; the case fails if none arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("has no relayable signal")));
        QCOMPARE(QmlSignalRelay::forSignal(m_object.get(), signature.constData()), nullptr);
        // A refused signal leaves no relay attached to the object.
        QVERIFY(m_object->findChildren<QmlSignalRelay *>().isEmpty());
    }

    void aRelayGoesWithItsObject()
    {
        // The QPointer becomes null once the relay is destroyed, which the last check relies on.
        QPointer<QmlSignalRelay> relay = QmlSignalRelay::forSignal(m_object.get(), "plain()");
        QVERIFY(relay);
        m_object.reset();
        QVERIFY(!relay);
    }
};

VARNELO_TEST_MAIN(TestQmlSignalRelay)
#include "tst_qmlsignalrelay.moc"
