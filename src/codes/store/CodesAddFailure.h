#pragma once

#include <QString>

#include <exception>

// A background add that stopped before saving everything it set out to: how many of its
// accounts were stored by then, of how many, and why the rest were not, in a sentence of
// the vault's (the keyring's own reason) or the store's (the codes locked). Callers put
// their own sentence in front of detail().
class CodesAddFailure : public std::exception
{
public:
    CodesAddFailure(qint64 saved, qint64 total, QString reason, std::exception_ptr cause)
        : m_saved(saved)
        , m_total(total)
        , m_reason(std::move(reason))
        , m_cause(std::move(cause))
    {}

    [[nodiscard]] qint64 saved() const noexcept { return m_saved; }
    [[nodiscard]] qint64 total() const noexcept { return m_total; }
    [[nodiscard]] const QString &reason() const noexcept { return m_reason; }
    // The vault's error, or the store's refusal when the codes locked.
    [[nodiscard]] const std::exception_ptr &cause() const noexcept { return m_cause; }
    [[nodiscard]] const char *what() const noexcept override { return "background add stopped"; }

    // "Saved 12 of 40; the rest weren't saved. <reason>"
    [[nodiscard]] QString detail() const
    {
        return QStringLiteral("Saved %1 of %2; the rest weren't saved. %3").arg(m_saved).arg(m_total).arg(m_reason);
    }

    // The sentence the store gives when a lock stopped the add.
    static inline const QString lockedReason = QStringLiteral("Your codes locked before the rest could be saved.");

private:
    qint64 m_saved;
    qint64 m_total;
    QString m_reason;
    std::exception_ptr m_cause;
};
