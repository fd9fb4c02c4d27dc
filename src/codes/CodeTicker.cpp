/*
 * Turns OTP accounts into the code to show at an instant and its seconds left, keeping one cached
 * code per account id. A code is computed again only when the time step or any of the account's
 * code settings change; clear drops every cached entry.
 */
#include "CodeTicker.h"

#include "TOTP.h"

#include <QRandomGenerator>

CodeTicker::CodeTicker()
    // A seed of our own, so fingerprints say nothing outside this process.
    : m_seed(size_t(QRandomGenerator::system()->generate64()))
{
}

CodeTick CodeTicker::tick(const OTPAccount &account, const QDateTime &instant)
{
    const CodeTick::Timing timing = CodeTick::timing(account, instant);
    // Secrets are compared through a seeded hash, so the cache holds no second copy of the secret.
    const size_t fingerprint = qHash(account.secret, m_seed);
    Entry &entry = m_entries[account.id];
    // For example, the same account read 10 s and then 20 s into one 30 s step reuses the cached
    // code; a new step, or a changed secret, algorithm, digit count or period, computes it again.
    if (entry.code.isNull() || entry.counter != timing.counter || entry.secretFingerprint != fingerprint
        || entry.algorithm != account.algorithm || entry.digits != account.digits || entry.period != account.period) {
        // A period below 1 is raised to 1 for the code, while the entry records the period as
        // given.
        entry = Entry{timing.counter, fingerprint, account.algorithm, account.digits, account.period,
                      TOTP::code(account.secret, instant, account.algorithm, account.digits,
                                 qMax<qint64>(1, account.period))};
    }
    CodeTick tick;
    tick.code = entry.code;
    tick.secondsRemaining = timing.secondsRemaining;
    // Expiring covers the last five seconds of a step: 5 seconds left counts, 6 does not.
    tick.isExpiring = tick.secondsRemaining < 6;
    return tick;
}

QList<CodeTick> CodeTicker::tick(const QList<OTPAccount> &accounts, const QDateTime &instant)
{
    QList<CodeTick> ticks;
    ticks.reserve(accounts.size());
    for (const OTPAccount &account : accounts)
        ticks.append(tick(account, instant));
    return ticks;
}

void CodeTicker::clear()
{
    m_entries.clear();
}
