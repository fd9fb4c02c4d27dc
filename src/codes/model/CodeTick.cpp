/*
 * Turns an account and an instant into the shown code and countdown. timing() does the period
 * arithmetic, and make() pairs it with TOTP::code at that same instant.
 */
#include "codes/model/CodeTick.h"

#include "codes/model/TOTP.h"

CodeTick::Timing CodeTick::timing(const OTPAccount &account, const QDateTime &instant)
{
    const qint64 period = qMax<qint64>(1, account.period);
    qint64 seconds = 0;
    if (instant.isValid()) {
        const qint64 msecs = instant.toMSecsSinceEpoch();
        // Floor division: -1500 ms gives -1 - 1 = -2, the floor of -1.5 s, where plain division
        // would round toward zero.
        seconds = msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
    }
    // A remainder that is never negative keeps the countdown within 1…period before 1970 too.
    qint64 elapsed = seconds % period;
    if (elapsed < 0)
        elapsed += period;
    return {seconds < 0 ? 0 : seconds / period, period - elapsed};
}

CodeTick CodeTick::make(const OTPAccount &account, const QDateTime &instant)
{
    const qint64 period = qMax<qint64>(1, account.period);
    CodeTick tick;
    tick.code = TOTP::code(account.secret, instant, account.algorithm, account.digits, period);
    tick.secondsRemaining = timing(account, instant).secondsRemaining;
    tick.isExpiring = tick.secondsRemaining < 6;
    return tick;
}
