#pragma once

#include "codes/model/CodeTicker.h"
#include "codes/model/OTPAccount.h"
#include "codes/views/CodesViewContext.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class ClockTimer;

// The rows of the codes list: the store's filtered accounts with each one's code at
// the current tick. While `ticking` (the panel is on screen) the codes move on every
// second of the context's clock; otherwise each row's code is the one of the moment the
// row was made, and nothing runs. A change of the store's filtered accounts (a search
// keystroke, an add, a pin) removes, moves and inserts rows, never resets them. Codes
// are made by a CodeTicker, which forgets them when the store locks.
//
// A row's code is made when the view first asks for it, and only rows asked for move on
// with the ticks: a list of a thousand accounts makes the codes of the rows in sight,
// not a thousand, when it appears and on every second.
class CodeList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CodesViewContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool ticking READ ticking WRITE setTicking NOTIFY tickingChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // More than four accounts in all, or a search typed (spaces count).
    Q_PROPERTY(bool showsSearch READ showsSearch NOTIFY showsSearchChanged)

public:
    enum Role {
        accountIdRole = Qt::UserRole + 1,
        displayNameRole,
        detailRole,
        issuerRole,
        letterRole,
        colorHexRole,
        isPinnedRole,
        periodRole,
        codeRole,
        groupedCodeRole,
        secondsRemainingRole,
        isExpiringRole,
        isCopiedRole,
        deleteTitleRole,
    };

    explicit CodeList(QObject *parent = nullptr);
    ~CodeList() override;

    [[nodiscard]] CodesViewContext *context() const { return m_context; }
    void setContext(CodesViewContext *context);
    [[nodiscard]] bool ticking() const { return m_ticking; }
    void setTicking(bool ticking);
    [[nodiscard]] int count() const { return int(m_accounts.size()); }
    [[nodiscard]] bool showsSearch() const { return m_showsSearch; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // Copies the account's code for this moment; the store shows the pill and clears
    // the clipboard later.
    Q_INVOKABLE void copy(const QString &accountId);
    // Moves every row's code and countdown to the clock's current time.
    Q_INVOKABLE void tick();
    // The row of that account; -1 when none shows it.
    [[nodiscard]] Q_INVOKABLE int indexOf(const QString &accountId) const;

Q_SIGNALS:
    void contextChanged();
    void tickingChanged();
    void countChanged();
    void showsSearchChanged();

private:
    void rebuild();
    // The row's tick at the list's current instant, made now if it was not yet.
    [[nodiscard]] const CodeTick &tickAt(int row) const;
    void updateShowsSearch();
    void updateTicker();
    [[nodiscard]] CodesStore *store() const { return m_context ? m_context->store() : nullptr; }

    QPointer<CodesViewContext> m_context;
    QList<QMetaObject::Connection> m_connections;
    bool m_ticking = false;
    bool m_showsSearch = false;
    QList<OTPAccount> m_accounts;
    // Each row's tick, once the view has asked for it. Made on demand from const data(),
    // hence mutable, as is the ticker that makes them.
    mutable QList<std::optional<CodeTick>> m_ticks;
    mutable CodeTicker m_ticker;
    // The moment the rows' ticks stand for: the last tick, or the last change of rows.
    QDateTime m_instant;
    std::unique_ptr<ClockTimer> m_timer;
};
