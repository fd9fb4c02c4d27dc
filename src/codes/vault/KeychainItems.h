#pragma once

#include "codes/model/OTPAccount.h"
#include "platform/Facilities.h"
#include "platform/SecretStore.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <mutex>
#include <optional>

// The authenticator accounts as generic-password items of the platform's secret
// store: one item per account under one service name, named by the upper-case text
// of the account's id, holding the account's JSON ("createdAt" as seconds since
// 2001-01-01). Every failure of the store is thrown as KeychainError with the
// operation "load", "save" or "delete".
//
// One id is one account, and an item is reached only while it holds that account: the
// same key and labels (codes/model/SameAccount.h) as the account was last loaded or
// saved with, or as a save since tried to write it (one that failed, or whose answer was
// lost, may have written it all the same). Only a load the list shows changes what this
// process takes for the account it loaded; a count of the items left out after a change
// changes nothing but the count. Items under one id that hold it are copies of one
// account (a save that failed midway leaves copies that differ in their other fields),
// shown once from the copy changed last and saved and deleted together. An item under
// the id that holds another account (a "twin", written by another program or by hand) is
// left out, counted as unreadable and never changed or deleted, whatever the keyring's
// handles do meanwhile. Of items under one id that hold different accounts, the one that
// stands for the id is decided the same way whatever order the store lists them in, and
// never by anything the other item's writer chooses (its text, its label): an item named
// for the id before one named otherwise; then one holding the account this process last
// loaded or saved (or tried to save) under the id; then the one the keyring made first,
// by its creation time and then by its own count of the items it makes. An item whose
// name differs from the id in its JSON (written by hand, or by an older version) is
// still loaded, and later saves and deletes of that account reach it; an item named for
// an id that another item of that name holds is not that account: it is left out,
// counted as unreadable and left alone. A delete alone reaches further: every item that
// holds the account, under any name (a copy another program made under a name of its
// own would bring the account back), and it passes only once no account would be
// listed under the id.
class KeychainItems
{
public:
    // Where the items live: the login keyring of this machine, or the synchronised
    // keychain in an access group. This platform has no synchronised keychain, so the
    // synced scope answers every operation with statusMissingEntitlement, which makes
    // the sync-aware vault fall back to the login scope.
    class Scope
    {
    public:
        [[nodiscard]] static Scope login() { return Scope(false, {}); }
        [[nodiscard]] static Scope synced(const QString &accessGroup) { return Scope(true, accessGroup); }

        [[nodiscard]] bool isSynced() const { return m_synced; }
        // Empty in the login scope.
        [[nodiscard]] const QString &accessGroup() const { return m_accessGroup; }

    private:
        Scope(bool synced, QString accessGroup)
            : m_synced(synced)
            , m_accessGroup(std::move(accessGroup))
        {}
        bool m_synced;
        QString m_accessGroup;
    };

    // The keychain's statuses for "not available under a test host" and for a
    // process without the entitlement to the synchronised keychain.
    static constexpr qint32 statusNotAvailable = -25291;
    static constexpr qint32 statusMissingEntitlement = -34018;
    // The keychain's status for an item that is there already: a delete that left an item
    // still holding the account.
    static constexpr qint32 statusStillStored = -25299;

    // Over `store`: a test that wants a real store (a private Secret Service) passes it here.
    KeychainItems(QString service, Scope scope, std::shared_ptr<SecretStore> store);
    // Over the platform's secret store, which in-memory facilities (the test harness)
    // never reach: there every operation throws statusNotAvailable.
    KeychainItems(QString service, Scope scope, Facilities facilities);

    [[nodiscard]] const QString &service() const { return m_service; }
    [[nodiscard]] const Scope &scope() const { return m_scope; }

    // Every valid stored account, sorted; items that do not hold a valid account are
    // skipped and logged, each, and left as they are. Loads may overlap: the items and
    // count of the load that started last are kept, whichever ends last, except for an
    // account saved or deleted since that load read the items, whose items stay as the
    // save or delete left them.
    [[nodiscard]] QList<OTPAccount> loadAll() const;
    // How many items the last loadAll() skipped, counted again at once by a save or
    // remove that met other items under the account's names, or another number of them
    // than the last load or change did; that count changes nothing else.
    [[nodiscard]] qsizetype unreadableCount() const;
    // Stores the account, changing in place the items named for its id, or under a name
    // it was loaded from, that hold it as it was last loaded or saved, or as a save since
    // tried to write it (as it is now when this process has not met it); adds one when
    // there is none. A twin is never reached.
    void save(const OTPAccount &account) const;
    // Removes every item of the service that holds the account (its id, with its key and
    // labels as save() finds them, or those of the item that stands for the id when this
    // process has not met it), under whatever name; none is no error. An item holding
    // another account under the id is never reached. Then reads again: when the next load
    // would still list an account under the id (an item still holding it, or one holding
    // another account that now stands for the id), throws KeychainError("delete") with
    // statusStillStored, and the account stays as this process knew it. Either way the
    // count of items left out follows.
    void remove(const QUuid &id) const;
    // Reads every item as a load does and keeps only the count of those left out: after a
    // change that may have changed which items are read as what (a twin that stands once
    // the account is gone, a copy elsewhere that no longer holds the account after an
    // edit). Only the count: what the list has not loaded must not change which items a
    // save or delete reaches. Once no load has run it counts nothing; a failure to read
    // leaves the count as it was.
    void recount() const;

private:
    // One item as the store handed it out: the name it was read under and its handle.
    struct ItemRef {
        QString name;
        QString handle;
    };

    // What this process last loaded or saved of one account: its items; its key and labels
    // as the last load showed them or the last save wrote them, then as each save since
    // tried to write them (one whose answer was lost may have written them all the same),
    // each with the key replaced by a digest (keyAndLabelsOf()), so that the key itself is
    // not kept between calls; and how many other items were under the names of its items.
    struct Known {
        QList<ItemRef> items;
        QList<OTPAccount> keyAndLabels;
        qsizetype others = 0;
    };

    // The accounts each id was last loaded from or saved to, shared by copies.
    struct LoadedItems {
        std::mutex mutex;
        QHash<QUuid, Known> known;
        qsizetype unreadable = 0;
        // Counts the loads started; a load keeps its findings only while it is the last.
        quint64 startedLoads = 0;
        // Counts the loads and the counts after a change started; the count of the last
        // of them stands.
        quint64 startedReads = 0;
        // Saves and deletes while loads run: a load read the items before them, so for
        // those ids what they left stands rather than what the load found. Emptied
        // once no load runs.
        int runningLoads = 0;
        quint64 changes = 0;
        QHash<QUuid, quint64> changedAt;
    };

    // One item read and decoded, with what decides which item stands for its id.
    struct Decoded;
    // What one read of every item finds: the accounts it would show, what it would
    // remember of each, and how many items it left out.
    struct Findings {
        QList<OTPAccount> accounts;
        QHash<QUuid, Known> known;
        qsizetype unreadable = 0;
    };
    // The items under names an account's items have, as they are now: those holding it
    // (by its key and labels) and how many others there are.
    struct Reached {
        QList<ItemRef> holding;
        qsizetype others = 0;
    };

    void checkAvailable(const char *operation) const;
    [[nodiscard]] static std::optional<OTPAccount> decodeAccount(const std::optional<QString> &data,
                                                                 const QString &name);
    // The fields SameAccount.h compares, the key replaced by a keyed digest of it.
    [[nodiscard]] static OTPAccount keyAndLabelsOf(const OTPAccount &account);
    // Whether `a` stands for its id before `b`: see the class comment.
    [[nodiscard]] static bool standsBefore(const Decoded *a, const Decoded *b);
    // Of items under one id, the one that stands for it; asks the store for the times of
    // the items it compares.
    [[nodiscard]] const Decoded *standing(const QList<Decoded *> &group, const QList<OTPAccount> &known,
                                          const char *operation) const;
    // Reads and decodes every item, deciding what stands for each id with `knownBefore`
    // (from Known::keyAndLabels); changes nothing this process remembers.
    [[nodiscard]] Findings read(const QHash<QUuid, QList<OTPAccount>> &knownBefore) const;
    // What a load would find in `items`, as read(); `operation` names the store's failures.
    [[nodiscard]] Findings findingsIn(const QList<SecretStore::Item> &items,
                                      const QHash<QUuid, QList<OTPAccount>> &knownBefore, const char *operation) const;
    // Starts a count of the items left out: its ticket (none before the first load, which
    // counts first) and the key and labels this process knows of each id.
    [[nodiscard]] std::optional<quint64> startCount(QHash<QUuid, QList<OTPAccount>> &knownBefore) const;
    // Keeps the count unless a later load or count has started since `ticket`.
    void keepCount(std::optional<quint64> ticket, qsizetype unreadable) const;
    // Whether `keyAndLabels` (from keyAndLabelsOf()) is the same account as any of `wanted`.
    [[nodiscard]] static bool holdsAny(const OTPAccount &keyAndLabels, const QList<OTPAccount> &wanted);
    [[nodiscard]] std::optional<Known> knownAccount(const QUuid &id) const;
    void remember(const QUuid &id, const std::optional<Known> &known) const;
    // Those holding any of `keyAndLabels` (from keyAndLabelsOf()) count as holding it.
    [[nodiscard]] Reached itemsHolding(const QUuid &id, const QStringList &names, const QList<OTPAccount> &keyAndLabels,
                                       const char *operation) const;
    // Of `items`, those holding the account `id` as any of `keyAndLabels`, whatever their names.
    [[nodiscard]] static QList<ItemRef> holdingIn(const QList<SecretStore::Item> &items, const QUuid &id,
                                                  const QList<OTPAccount> &keyAndLabels);

    QString m_service;
    Scope m_scope;
    // Null when the platform's store is withheld from this process.
    std::shared_ptr<SecretStore> m_store;
    std::shared_ptr<LoadedItems> m_loaded;
};
