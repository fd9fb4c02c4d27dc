#pragma once

#include "codes/model/OTPAccount.h"

#include <QList>
#include <QString>

// The content of one QR code of an authenticator export.
struct MigrationBatch {
    // The importable accounts, in payload order.
    QList<OTPAccount> accounts;
    // One name per entry that cannot be imported (counter-based or MD5), in payload order.
    QList<QString> skippedCounterBased;
    // Position of this QR code in the export, from 0.
    qint64 batchIndex = 0;
    // Number of QR codes in the export.
    qint64 batchSize = 1;
    // Shared by every QR code of one export.
    qint64 batchId = 0;

    friend bool operator==(const MigrationBatch &, const MigrationBatch &) = default;
};
