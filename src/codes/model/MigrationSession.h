#pragma once

#include "codes/model/MigrationBatch.h"

#include <map>
#include <optional>

// Collects the QR codes of one export until every one of them is in. A QR code of
// another export starts over with that one.
class MigrationSession
{
public:
    struct Progress {
        bool isComplete = false;
        // The distinct QR codes held, and the export's size; both 0 when complete.
        qint64 received = 0;
        qint64 total = 0;

        [[nodiscard]] static Progress complete() { return {true, 0, 0}; }
        [[nodiscard]] static Progress incomplete(qint64 received, qint64 total) { return {false, received, total}; }
        friend bool operator==(const Progress &, const Progress &) = default;
    };

    // Throws OTPImportError(notAnOTPCode), changing nothing, for a batch size outside
    // 1…100 or an index outside 0…size−1. A batch whose index is already held is ignored.
    Progress add(const MigrationBatch &batch);

    // The accounts of the held batches, batch index ascending, each in payload order.
    [[nodiscard]] QList<OTPAccount> accounts() const;
    // The skipped names of the held batches, in the same order.
    [[nodiscard]] QList<QString> skippedCounterBased() const;

    [[nodiscard]] std::optional<qint64> batchId() const { return m_batchId; }
    [[nodiscard]] qint64 batchSize() const { return m_batchSize; }
    [[nodiscard]] const std::map<qint64, MigrationBatch> &batches() const { return m_batches; }

private:
    std::optional<qint64> m_batchId;
    qint64 m_batchSize = 0;
    // Ordered by batch index.
    std::map<qint64, MigrationBatch> m_batches;
};
