/*
 * start sets the total and zeroes the count, advance adds one, and finish clears all three; every
 * change emits changed, which every property follows.
 */
#include "codes/store/CodesAddProgress.h"

QString CodesAddProgress::text() const
{
    if (!m_running)
        return {};
    return QStringLiteral("Importing %1 of %2\u2026").arg(m_done).arg(m_total);
}

void CodesAddProgress::start(qsizetype total)
{
    m_running = true;
    m_total = int(total);
    m_done = 0;
    Q_EMIT changed();
}

void CodesAddProgress::advance()
{
    ++m_done;
    Q_EMIT changed();
}

void CodesAddProgress::finish()
{
    // A repeated finish emits nothing.
    if (!m_running)
        return;
    m_running = false;
    m_total = 0;
    m_done = 0;
    Q_EMIT changed();
}
