#pragma once

class CodeVault;

// The one-way move of accounts from one vault into another.
class VaultMigration
{
public:
    VaultMigration() = delete;

    // Copies every source account the destination does not already hold (by id, or by
    // the same key, labels, algorithm, digits and period), then deletes every source
    // account. Returns the number copied. A failed copy removes the copies made so far
    // again and throws the save's error with the source untouched; a failed clean-up
    // throws VaultMigrationError::cleanupFailed. Reads the destination only when the
    // source holds accounts.
    static int migrate(CodeVault &source, CodeVault &destination);
};
