#pragma once

#include "usage/UsageModel.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

class Preferences;

// The connected accounts, in display order, kept under "usage.accounts" so they survive
// restarts. Every change is written at once. No two entries share an id. What this
// version cannot read (an entry of another tool, a field it does not know) is written
// back as it was stored: entries where they stood, fields on their own entries.
class UsageAccountStore
{
public:
    static inline const QString accountsKey = QStringLiteral("usage.accounts");

    explicit UsageAccountStore(Preferences &preferences);

    [[nodiscard]] const QList<UsageAccount> &accounts() const { return m_accounts; }
    [[nodiscard]] std::optional<UsageAccount> account(const QString &id) const;

    // Adds the account at the end unless its id is there already (then nothing changes).
    void connect(const UsageAccount &account);
    void disconnect(const QString &id);
    // Sets the label, trimmed; a label that trims to nothing changes nothing.
    void rename(const QString &id, const QString &label);
    // Records a new e-mail address; true only when something changed and was saved.
    // None never clears a known address. An address longer than any address can be is
    // never stored.
    bool updateEmail(const QString &id, const std::optional<QString> &email);
    // Sets the address the tool reported for a new login, none included; true when it
    // changed. An address longer than any address can be changes nothing.
    bool replaceEmail(const QString &id, const std::optional<QString> &email);

    // The stored list: entries that cannot be read are skipped one by one, later duplicates
    // dropped. A stored address longer than any address can be is dropped from its
    // account, which is kept; the store rewrites the list without it when it is made.
    [[nodiscard]] static QList<UsageAccount> load(const Preferences &preferences);

private:
    // One element of the stored list: an account read from it (by id) or what could not be read.
    struct StoredEntry {
        QJsonValue stored;
        std::optional<QString> accountID;
    };
    struct Read {
        QList<UsageAccount> accounts;
        // The stored list as entries, duplicates left out.
        QList<StoredEntry> stored;
        // An over-long address was dropped: the stored list differs from what was read.
        bool dropped = false;
    };

    [[nodiscard]] static Read read(const Preferences &preferences);
    void save();

    Preferences &m_preferences;
    QList<UsageAccount> m_accounts;
    // The list as last stored, to write back around the accounts.
    QList<StoredEntry> m_stored;
};
