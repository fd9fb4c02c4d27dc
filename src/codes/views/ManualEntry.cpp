/*
 * Keeps the manual-entry fields and signals each real change; on submit it checks the key's
 * length, builds the account through the router and hands it to the flow, and a refused key
 * becomes the key error instead.
 */
#include "codes/views/ManualEntry.h"

#include "codes/adding/AddAccountRouter.h"
#include "codes/model/OTPImportError.h"

namespace {

// Writes the field and emits the given change signal only when the text differs, so repeated
// identical writes stay silent.
void assign(QString &field, const QString &text, ManualEntry *entry, void (ManualEntry::*changed)())
{
    if (field == text)
        return;
    field = text;
    Q_EMIT(entry->*changed)();
}

} // namespace

void ManualEntry::setFlow(AddAccountFlow *flow)
{
    if (m_flow == flow)
        return;
    m_flow = flow;
    Q_EMIT flowChanged();
}

void ManualEntry::setKey(const QString &key)
{
    if (m_key == key)
        return;
    m_key = key;
    Q_EMIT keyChanged();
    // A new key clears the error left by the previous submit.
    setKeyError({});
    if (m_flow)
        m_flow->clearMessage();
}

void ManualEntry::setService(const QString &text)
{
    assign(m_service, text, this, &ManualEntry::serviceChanged);
}

void ManualEntry::setAccountName(const QString &text)
{
    assign(m_accountName, text, this, &ManualEntry::accountNameChanged);
}

void ManualEntry::setNickname(const QString &text)
{
    assign(m_nickname, text, this, &ManualEntry::nicknameChanged);
}

void ManualEntry::setKeyError(const QString &text)
{
    assign(m_keyError, text, this, &ManualEntry::keyErrorChanged);
}

bool ManualEntry::hasKey() const
{
    return !m_key.trimmed().isEmpty();
}

QString ManualEntry::keyErrorText(const std::exception &error)
{
    if (const auto *importError = dynamic_cast<const OTPImportError *>(&error))
        return OTPImportError::text(importError->kind());
    // Any other exception, such as one from the standard library, gets the invalid-key wording.
    return OTPImportError::text(OTPImportError::Kind::invalidKey);
}

void ManualEntry::submit()
{
    if (!hasKey() || !m_flow)
        return;
    // The length counts the key as typed, spaces included: 4097 characters are refused before
    // parsing even if the trimmed key would fit.
    if (m_key.size() > keyLimit) {
        setKeyError(QStringLiteral("That key is too long (over %1 characters).").arg(keyLimit));
        return;
    }
    OTPAccount account;
    try {
        account = AddAccountRouter::manualAccount(m_key, m_service, m_accountName, m_nickname);
    } catch (const std::exception &error) {
        setKeyError(keyErrorText(error));
        return;
    }
    m_flow->add(account);
}
