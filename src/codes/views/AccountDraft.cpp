/*
 * Keeps an unchanging copy of the account as it was stored and a draft that the setters edit. Each
 * setter goes through change(), which emits draftChanged only when the value actually differs.
 */
#include "codes/views/AccountDraft.h"

#include "codes/views/ServicePalette.h"

#include <QColor>

namespace {

// The first swatch's blue, for a preview whose colour text does not parse.
const QColor kFallbackBlue = QColor::fromRgb(47, 123, 255);

std::optional<QString> optionalHex(const QString &hex)
{
    // An empty text means no value, so "" selects the automatic colour.
    return hex.isEmpty() ? std::nullopt : std::optional(hex);
}

} // namespace

AccountDraft::AccountDraft(const OTPAccount &account, QObject *parent)
    : QObject(parent)
    , m_stored(account)
    , m_draft(account)
{}

template <typename T> void AccountDraft::change(T &field, const T &value)
{
    // Writing an equal value emits nothing.
    if (field == value)
        return;
    field = value;
    Q_EMIT draftChanged();
}

void AccountDraft::setNickname(const QString &text)
{
    change(m_draft.nickname, text);
}

void AccountDraft::setAccountName(const QString &text)
{
    change(m_draft.accountName, text);
}

void AccountDraft::setIssuer(const QString &text)
{
    change(m_draft.issuer, text);
}

void AccountDraft::setWebsite(const QString &text)
{
    // An emptied field means no website, never an empty one.
    change(m_draft.website, text.isEmpty() ? std::nullopt : std::optional(text));
}

void AccountDraft::setPinned(bool pinned)
{
    change(m_draft.isPinned, pinned);
}

QString AccountDraft::letter() const
{
    return ServicePalette::letter(m_draft);
}

void AccountDraft::chooseColor(const QString &hex)
{
    change(m_draft.colorHex, optionalHex(hex));
}

bool AccountDraft::isChosen(const QString &hex) const
{
    // The texts are compared exactly, so "#ABC" does not match a stored "#abc".
    return m_draft.colorHex == optionalHex(hex);
}

QColor AccountDraft::previewColor(const QString &hex) const
{
    const QString shown = ServicePalette::hex(optionalHex(hex), m_draft.issuer, m_draft.accountName);
    // If the hex text cannot be parsed, the fixed blue is used instead.
    return ServicePalette::color(shown).value_or(kFallbackBlue);
}
