/*
 * Tests KeyedRowModel by giving it one list, then another, and counting the rowsRemoved,
 * rowsInserted, rowsMoved and dataChanged signals from the second setRows. rows() builds each list
 * from a short spec, and shown() reads it back through rowRole so the visible order and values can
 * be compared as text. QAbstractItemModelTester checks every change for consistency.
 * keysOfGadgetsAndMaps checks keyOf on maps and plain strings, and that setRows takes a
 * QStringList variant as well as an empty list.
 */
#include "deploys/KeyedRowModel.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// Rows as maps: "id" is the key, "v" a value that may change under the same key.
QVariantList rows(const QString &spec)
{
    QVariantList list;
    // Each space-separated part is split on '=': "a" gets v "0" from value(1, "0"), and "b=1" gets
    // v "1". An empty spec gives an empty list because of SkipEmptyParts.
    for (const QString &part : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList idAndValue = part.split(QLatin1Char('='));
        list.append(QVariantMap{{QStringLiteral("id"), idAndValue.at(0)},
                                {QStringLiteral("v"), idAndValue.value(1, QStringLiteral("0"))}});
    }
    return list;
}

QString shown(const KeyedRowModel &model)
{
    QStringList parts;
    for (int row = 0; row < model.rowCount(); ++row) {
        // rowRole returns the whole row map, so "id" and "v" come back as given, and a list is
        // shown as "a=0 b=1".
        const QVariantMap map = model.data(model.index(row), KeyedRowModel::rowRole).toMap();
        parts.append(map.value("id").toString() + QLatin1Char('=') + map.value("v").toString());
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// A new list reaches the view as the removals, moves, insertions and in-place updates
// that turn the old list into it: a row whose key stays is never removed and inserted
// again, so its delegate (and what it shows, such as an open question) stays.
class TestKeyedRowModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appliesTheDifference_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("changed");
        // The expected counts are numbers of signals. "everything new" expects 2 removals and 3
        // insertions, which is one signal per row.
        QTest::newRow("same list") << "a b c"
                                   << "a b c" << 0 << 0 << 0 << 0;
        QTest::newRow("one new at the top") << "a b"
                                            << "n a b" << 0 << 1 << 0 << 0;
        QTest::newRow("one gone from the middle") << "a b c"
                                                  << "a c" << 1 << 0 << 0 << 0;
        // A new v under the same key must arrive as one dataChanged, with no removal or insertion.
        QTest::newRow("a value changes in place") << "a b=1"
                                                  << "a b=2" << 0 << 0 << 0 << 1;
        QTest::newRow("reordered") << "a b c"
                                   << "c a b" << 0 << 0 << 1 << 0;
        QTest::newRow("everything new") << "a b"
                                        << "x y z" << 2 << 3 << 0 << 0;
        QTest::newRow("emptied") << "a b"
                                 << "" << 2 << 0 << 0 << 0;
        QTest::newRow("a key twice shows twice") << "a"
                                                 << "a a" << 0 << 1 << 0 << 0;
        // Repeated keys count as separate rows: dropping one of the two "a"s is one removal, and
        // this case also expects one move.
        QTest::newRow("a doubled key once again") << "a a b"
                                                  << "a b" << 1 << 0 << 1 << 0;
    }
    void appliesTheDifference()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, removed);
        QFETCH(int, inserted);
        QFETCH(int, moved);
        QFETCH(int, changed);
        KeyedRowModel model;
        // In QtTest mode any inconsistency becomes a test failure. The tester is created before
        // the first setRows so it sees both calls.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rows(before));
        // Bare keys get "=0", matching the default v from rows(), so "a b=1" becomes "a=0 b=1".
        QCOMPARE(shown(model), QStringList(before.split(' ', Qt::SkipEmptyParts))
                                   .replaceInStrings(QRegularExpression("^([a-z])$"), "\\1=0")
                                   .join(' '));

        // The spies connect after the first setRows, so they count only what the second call
        // emits.
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setRows(rows(after));
        QStringList expected = after.split(' ', Qt::SkipEmptyParts);
        expected.replaceInStrings(QRegularExpression("^([a-z])$"), "\\1=0");
        QCOMPARE(shown(model), expected.join(' '));
        QCOMPARE(removals.size(), removed);
        QCOMPARE(insertions.size(), inserted);
        QCOMPARE(moves.size(), moved);
        QCOMPARE(changes.size(), changed);
    }

    // Lists of gadgets and JavaScript arrays both arrive through the one property.
    void keysOfGadgetsAndMaps()
    {
        QCOMPARE(KeyedRowModel::keyOf(QVariantMap{{"id", "vercel:1"}}), QStringLiteral("vercel:1"));
        QCOMPARE(KeyedRowModel::keyOf(QStringLiteral("plain")), QStringLiteral("plain"));
        KeyedRowModel model;
        // A QStringList inside a QVariant still gives one row per string, here 2.
        model.setRows(QVariant::fromValue(QStringList{"a", "b"}));
        QCOMPARE(model.rowCount(), 2);
        model.setRows(QVariantList{});
        QCOMPARE(model.rowCount(), 0);
    }
};

VARNELO_TEST_MAIN(TestKeyedRowModel)
#include "tst_keyedrowmodel.moc"
