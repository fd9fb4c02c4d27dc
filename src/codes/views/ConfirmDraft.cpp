/*
 * Keeps an editable copy of the account the add-account flow confirms, taken whenever the flow is
 * on its confirm screen with an account of another id; every field edit goes through one
 * member-pointer helper, and add trims a copy before passing it to the flow.
 */
#include "codes/views/ConfirmDraft.h"

#include "codes/views/ServicePalette.h"

void ConfirmDraft::setFlow(AddAccountFlow *flow)
{
    if (m_flow == flow)
        return;
    // Dropping the old connection first keeps a replaced flow from still rewriting this draft.
    disconnect(m_screenConnection);
    m_flow = flow;
    if (m_flow)
        m_screenConnection = connect(m_flow, &AddAccountFlow::screenChanged, this, &ConfirmDraft::followFlow);
    Q_EMIT flowChanged();
    followFlow();
}

void ConfirmDraft::followFlow()
{
    if (!m_flow || m_flow->screen() != AddAccountFlow::Screen::confirm)
        return;
    const OTPAccount &scanned = m_flow->confirmAccount();
    // A null draft id never matches, so the first scanned account is always copied in.
    if (scanned.id == m_draft.id && !m_draft.id.isNull())
        return;
    m_draft = scanned;
    Q_EMIT draftChanged();
}

QString ConfirmDraft::letter() const
{
    return ServicePalette::letter(m_draft);
}

void ConfirmDraft::edit(QString OTPAccount::*field, const QString &text)
{
    if (m_draft.*field == text)
        return;
    m_draft.*field = text;
    Q_EMIT draftChanged();
    if (m_flow)
        m_flow->clearMessage();
}

void ConfirmDraft::setIssuer(const QString &text)
{
    edit(&OTPAccount::issuer, text);
}

void ConfirmDraft::setAccountName(const QString &text)
{
    edit(&OTPAccount::accountName, text);
}

void ConfirmDraft::setNickname(const QString &text)
{
    edit(&OTPAccount::nickname, text);
}

void ConfirmDraft::add()
{
    if (!m_flow)
        return;
    OTPAccount account = m_draft;
    account.issuer = account.issuer.trimmed();
    account.accountName = account.accountName.trimmed();
    account.nickname = account.nickname.trimmed();
    m_flow->add(account);
}
