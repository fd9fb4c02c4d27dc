/*
 * Keeps a list model's rows in step with a list handed over from QML or C++. setRows flattens the
 * input with toList, keys each value with keyOf, and then edits m_rows in three passes: it drops
 * vanished keys, places each wanted key at its index by moving or inserting it, and trims any
 * surplus. It wraps each edit in the matching begin/end calls, so views get fine-grained signals.
 * data exposes every row's stored value under a single role, "row".
 */
#include "deploys/KeyedRowModel.h"

#include <QJSValue>
#include <QMetaProperty>
#include <QSequentialIterable>

namespace {

// A QML array arrives wrapped in QJSValue and is unwrapped first. Other sequential containers are
// copied element by element. Any other value gives an empty list, which removes every row.
QVariantList toList(QVariant rows)
{
    if (rows.metaType() == QMetaType::fromType<QJSValue>())
        rows = rows.value<QJSValue>().toVariant();
    if (rows.metaType() == QMetaType::fromType<QVariantList>())
        return rows.toList();
    QVariantList list;
    if (rows.canView<QSequentialIterable>()) {
        const auto iterable = rows.view<QSequentialIterable>();
        for (const QVariant &row : iterable)
            list.append(row);
    }
    return list;
}

} // namespace

KeyedRowModel::KeyedRowModel(QObject *parent)
    : QAbstractListModel(parent)
{}

QString KeyedRowModel::keyOf(const QVariant &row)
{
    // A gadget's "id" is read straight from its stored data. QObject pointers are excluded here,
    // so they and maps without "id" fall through to the later branches.
    if (const QMetaObject *meta = row.metaType().metaObject();
        meta && !(row.metaType().flags() & QMetaType::PointerToQObject)) {
        const int index = meta->indexOfProperty("id");
        if (index >= 0)
            return meta->property(index).readOnGadget(row.constData()).toString();
    }
    if (row.metaType() == QMetaType::fromType<QVariantMap>())
        return row.toMap().value(QStringLiteral("id")).toString();
    // The last resort is the value's text, so plain strings key themselves; values with no id and
    // no text all share the empty key.
    return row.toString();
}

void KeyedRowModel::setRows(const QVariant &rows)
{
    m_source = rows;
    QList<Row> wanted;
    for (const QVariant &value : toList(rows))
        wanted.append({keyOf(value), value});

    // Rows whose key is gone leave, from the end so the indexes ahead stay valid.
    QSet<QString> wantedKeys;
    for (const Row &row : wanted)
        wantedKeys.insert(row.key);
    // Removal runs from the back, so removing row i leaves the indexes below it untouched for the
    // rest of the loop.
    for (int i = count() - 1; i >= 0; --i) {
        if (wantedKeys.contains(m_rows.at(i).key))
            continue;
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
    }
    // Then, place by place: the row already there stays, a kept row further down moves
    // up, and a new key comes in.
    for (int i = 0; i < wanted.size(); ++i) {
        const Row &target = wanted.at(i);
        int found = -1;
        // The search starts at i because rows 0 to i-1 are already settled; a key that appears
        // twice in the new list finds no row past i the second time and is inserted as a new row.
        for (int j = i; j < count(); ++j) {
            if (m_rows.at(j).key == target.key) {
                found = j;
                break;
            }
        }
        if (found < 0) {
            beginInsertRows({}, i, i);
            m_rows.insert(i, target);
            endInsertRows();
            continue;
        }
        if (found != i) {
            beginMoveRows({}, found, found, {}, i);
            m_rows.move(found, i);
            endMoveRows();
        }
        // An unchanged value sends no signal, so a delegate whose row only moved does not refresh
        // its bindings.
        if (m_rows.at(i).value != target.value) {
            m_rows[i].value = target.value;
            const QModelIndex changed = index(i);
            Q_EMIT dataChanged(changed, changed, {rowRole});
        }
    }
    // Keys that came twice leave their later copies behind.
    if (count() > wanted.size()) {
        beginRemoveRows({}, static_cast<int>(wanted.size()), count() - 1);
        m_rows.resize(wanted.size());
        endRemoveRows();
    }
    // This is emitted on every call, even when nothing changed, because both the rows and count
    // properties share this notifier.
    Q_EMIT rowsChanged();
}

int KeyedRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant KeyedRowModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end and any role other than rowRole return an invalid QVariant.
    if (!index.isValid() || index.row() >= count() || role != rowRole)
        return {};
    return m_rows.at(index.row()).value;
}

QHash<int, QByteArray> KeyedRowModel::roleNames() const
{
    return {{rowRole, QByteArrayLiteral("row")}};
}
