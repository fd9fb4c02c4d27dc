#pragma once

#include <QAbstractListModel>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// A list of rows for a QML view, keyed by each row's "id" property. A new list is applied
// as the removals, moves and insertions that turn the old one into it, and a kept row
// whose value changed is updated in place: a row keeps its delegate while its key stays,
// so only rows that really come and go run their enter and leave transitions.
class KeyedRowModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // The rows in order: a list of gadgets (or maps) that each carry an "id".
    Q_PROPERTY(QVariant rows READ rows WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)

public:
    enum Role { rowRole = Qt::UserRole + 1 };

    explicit KeyedRowModel(QObject *parent = nullptr);

    [[nodiscard]] QVariant rows() const { return m_source; }
    void setRows(const QVariant &rows);
    [[nodiscard]] int count() const { return static_cast<int>(m_rows.size()); }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The key of one row: its "id" property or entry, else its text.
    [[nodiscard]] static QString keyOf(const QVariant &row);

Q_SIGNALS:
    void rowsChanged();

private:
    struct Row {
        QString key;
        QVariant value;
    };

    QVariant m_source;
    QList<Row> m_rows;
};
