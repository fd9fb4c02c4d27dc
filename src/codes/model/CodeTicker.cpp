/*
 * Caches each account's current code by account id, and swaps in a code made ahead of time when
 * the counter advances. tick() detects edits by comparing the entry with a seeded hash of the
 * secret, the algorithm, the digits and the period. It recomputes when these differ or the counter
 * moved anywhere other than to the prepared one.
 */
#include "codes/model/CodeTicker.h"

#include "codes/model/TOTP.h"

#include <QRandomGenerator>

#include <utility>

CodeTicker::CodeTicker()
    // A seed of our own, so fingerprints say nothing outside this process.
    : m_seed(size_t(QRandomGenerator::system()->generate64()))
{}

namespace {

// Over how many seconds before a period ends the next codes are spread.
constexpr qint64 kLeadSeconds = 10;

} // namespace

CodeTick CodeTicker::tick(const OTPAccount &account, const QDateTime &instant)
{
    const qint64 period = qMax<qint64>(1, account.period);
    const CodeTick::Timing timing = CodeTick::timing(account, instant);
    const size_t fingerprint = qHash(account.secret, m_seed);
    Entry &entry = m_entries[account.id];
    const bool sameAccount = !entry.code.isNull() && entry.secretFingerprint == fingerprint &&
                             entry.algorithm == account.algorithm && entry.digits == account.digits &&
                             entry.period == account.period;
    // The counter moved to exactly the prepared one, so that code is promoted without calling
    // TOTP::code.
    if (sameAccount && entry.counter != timing.counter && entry.nextCounter == timing.counter) {
        entry.counter = entry.nextCounter;
        entry.code = std::exchange(entry.nextCode, QString());
        entry.nextCounter = -1;
    } else if (!sameAccount || entry.counter != timing.counter) {
        entry =
            Entry{timing.counter,    fingerprint,
                  account.algorithm, account.digits,
                  account.period,    TOTP::code(account.secret, instant, account.algorithm, account.digits, period)};
    }

    // Each account makes its next code at its own second before the change.
    const qint64 slot = 1 + qint64(qHash(account.id, m_seed) % size_t(kLeadSeconds));
    // The slot runs from 1 to 10. If hash % 10 is 3, the slot is 4, and the next code is made on
    // the first tick with 4 or fewer seconds left. The nextCounter check limits this to once per
    // period.
    if (entry.nextCounter != timing.counter + 1 && timing.secondsRemaining <= slot) {
        // The next period starts at (counter + 1) × period seconds; with counter 100 and period
        // 30, that is 3030.
        const QDateTime nextStart = QDateTime::fromSecsSinceEpoch((timing.counter + 1) * period, Qt::UTC);
        entry.nextCounter = timing.counter + 1;
        entry.nextCode = TOTP::code(account.secret, nextStart, account.algorithm, account.digits, period);
    }

    CodeTick tick;
    tick.code = entry.code;
    tick.secondsRemaining = timing.secondsRemaining;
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
