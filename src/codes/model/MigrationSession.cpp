/*
 * Gathers the decoded QR batches of one export into a map ordered by batch index, reporting after
 * each batch how many are held against the export's size. Reading back concatenates the held
 * batches in index order.
 */
#include "codes/model/MigrationSession.h"

#include "codes/model/OTPImportError.h"

MigrationSession::Progress MigrationSession::add(const MigrationBatch &batch)
{
    if (batch.batchSize < 1 || batch.batchSize > 100 || batch.batchIndex < 0 || batch.batchIndex >= batch.batchSize)
        throw OTPImportError(OTPImportError::Kind::notAnOTPCode);

    // A batch with another export id discards everything held, so batches of two exports never
    // mix.
    if (m_batchId && *m_batchId != batch.batchId) {
        m_batches.clear();
        m_batchSize = 0;
    }
    m_batchId = batch.batchId;
    m_batchSize = qMax(m_batchSize, batch.batchSize);
    // try_emplace keeps the first batch seen at an index; a repeat leaves both map and count
    // unchanged.
    m_batches.try_emplace(batch.batchIndex, batch);

    const auto held = qint64(m_batches.size());
    if (held == m_batchSize)
        return Progress::complete();
    return Progress::incomplete(held, m_batchSize);
}

QList<OTPAccount> MigrationSession::accounts() const
{
    QList<OTPAccount> all;
    for (const auto &[index, batch] : m_batches)
        all.append(batch.accounts);
    return all;
}

QList<QString> MigrationSession::skippedCounterBased() const
{
    QList<QString> all;
    for (const auto &[index, batch] : m_batches)
        all.append(batch.skippedCounterBased);
    return all;
}
