/*
 * Checks the wrapping layout by building it from generated QML, with children of given implicit
 * sizes, and then reading back its implicit size and each child's position and size. build()
 * writes one Item per size into a FlowLayout inside a window and creates it through an engine the
 * test owns. It then waits for the window to be exposed and forces a frame, so the layout has
 * already run when the flow item is returned. cleanup() tears the window down before the engine.
 * The data rows all use a spacing of 6 and fix the wrap boundary, the empty and oversize cases and
 * the line heights, and a further test checks that a child growing later re-wraps the flow.
 */
#include "settings/FlowLayout.h"
#include "support/TestMain.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Varnelo_SettingsPlugin)

// The wrapping layout of the onboarding chips: where it wraps, what it measures, where
// it places each child.
class TestFlowLayout : public QObject
{
    Q_OBJECT

private:
    // A window holding a flow of children of the given sizes; width < 0 leaves it unset.
    QQuickItem *build(const QList<QSizeF> &sizes, qreal spacing, qreal width)
    {
        // Each size becomes one child, in list order; the tests rely on that order when they pair
        // childItems() with sizes and positions.
        QByteArray children;
        for (const QSizeF &size : sizes)
            children += "Item { implicitWidth: " + QByteArray::number(size.width()) +
                        "; implicitHeight: " + QByteArray::number(size.height()) + " }\n";
        const QByteArray qml =
            "import QtQuick\nimport Varnelo.Settings\nWindow { visible: true; width: 800; height: 400\n"
            "FlowLayout { objectName: \"flow\"; spacing: " +
            QByteArray::number(spacing) + (width >= 0 ? "; width: " + QByteArray::number(width) : QByteArray()) + "\n" +
            children + "} }";
        // Engine and window are kept in members, so the flow item returned from build stays alive
        // until cleanup.
        m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/tst_flowlayout/Harness.qml")));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        // If create() fails, m_window stays null: the component's errors are printed and nullptr
        // is returned, which each test's QVERIFY(flow) turns into a failure.
        if (!m_window)
            qWarning("%s", qPrintable(component.errorString()));
        if (!m_window || !QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        // Layout runs in the polish pass of the next frame; a grab runs one now.
        m_window->grabWindow();
        return m_window->findChild<QQuickItem *>(QStringLiteral("flow"));
    }

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;

private Q_SLOTS:
    void cleanup()
    {
        // The window goes first, while the engine that created its QML objects still exists.
        m_window.reset();
        m_engine.reset();
    }

    void measures_data()
    {
        QTest::addColumn<QList<QSizeF>>("sizes");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QSizeF>("measured");
        QTest::addColumn<QList<QPointF>>("positions");
        const QList<QSizeF> seven(7, QSizeF(90, 20));
        // Four 90-wide chips plus three 6-point gaps make 378. The other three start a second line
        // at 20 + 6 = 26, for a total height of 46.
        QTest::newRow("seven chips, no width")
            << seven << qreal(-1) << QSizeF(378, 46)
            << QList<QPointF>{{0, 0}, {96, 0}, {192, 0}, {288, 0}, {0, 26}, {96, 26}, {192, 26}};
        QTest::newRow("nothing") << QList<QSizeF>{} << qreal(-1) << QSizeF(0, 0) << QList<QPointF>{};
        // A child wider than the given width of 100 still sits alone at the origin, and the
        // measured width follows the child to 500 rather than the set width.
        QTest::newRow("one wide child") << QList<QSizeF>{{500, 30}} << qreal(100) << QSizeF(500, 30)
                                        << QList<QPointF>{{0, 0}};
        // 3 × 50 + 2 × 6 = 162 equals the width, so the line holds. At 161 the third chip wraps,
        // which leaves a size of 50 + 6 + 50 = 106 by 10 + 6 + 10 = 26.
        QTest::newRow("exact fit stays on the line") << QList<QSizeF>(3, QSizeF(50, 10)) << qreal(162)
                                                     << QSizeF(162, 10) << QList<QPointF>{{0, 0}, {56, 0}, {112, 0}};
        QTest::newRow("one point less wraps the last") << QList<QSizeF>(3, QSizeF(50, 10)) << qreal(161)
                                                       << QSizeF(106, 26) << QList<QPointF>{{0, 0}, {56, 0}, {0, 16}};
        // The third chip would need 192 > 130, so it wraps. The first line is 30 tall because of
        // its middle child, so the second line starts at 30 + 6 = 36 and ends at 48.
        QTest::newRow("lines as tall as their tallest") << QList<QSizeF>{{60, 10}, {60, 30}, {60, 12}} << qreal(130)
                                                        << QSizeF(126, 48) << QList<QPointF>{{0, 0}, {66, 0}, {0, 36}};
    }
    void measures()
    {
        QFETCH(QList<QSizeF>, sizes);
        QFETCH(qreal, width);
        QFETCH(QSizeF, measured);
        QFETCH(QList<QPointF>, positions);
        QQuickItem *flow = build(sizes, 6, width);
        QVERIFY(flow);
        QCOMPARE(QSizeF(flow->implicitWidth(), flow->implicitHeight()), measured);
        const QList<QQuickItem *> children = flow->childItems();
        QCOMPARE(children.size(), positions.size());
        for (int i = 0; i < children.size(); ++i) {
            QCOMPARE(children.at(i)->position(), positions.at(i));
            // The layout also gives each child exactly its implicit size.
            QCOMPARE(children.at(i)->size(), sizes.at(i));
        }
    }

    void followsAChildThatGrows()
    {
        QQuickItem *flow = build(QList<QSizeF>(4, QSizeF(90, 20)), 6, -1);
        QVERIFY(flow);
        QCOMPARE(flow->implicitHeight(), 20.0);
        flow->childItems().last()->setImplicitWidth(200);
        // A second grab runs the polish pass again, so the layout is redone after the change.
        m_window->grabWindow();
        QCOMPARE(flow->implicitHeight(), 46.0);
        QCOMPARE(flow->childItems().last()->position(), QPointF(0, 26));
    }
};

VARNELO_TEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
