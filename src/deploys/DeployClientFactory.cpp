/*
 * Looks up the platform's registered maker and prepares the field value before calling it,
 * answering null whenever no client can be made.
 */
#include "deploys/DeployClientFactory.h"

#include "deploys/CoolifyAddress.h"

void DeployClientFactory::setMaker(DeployPlatform platform, Maker maker)
{
    m_makers.insert(platform, std::move(maker));
}

std::shared_ptr<const DeployClient> DeployClientFactory::makeClient(DeployPlatform platform, const QString &token,
                                                                    const std::optional<QString> &fieldValue) const
{
    const auto maker = m_makers.constFind(platform);
    // A maker that was registered but is empty counts as no maker.
    if (maker == m_makers.cend() || !*maker)
        return nullptr;
    const auto field = DeployPlatforms::field(platform);
    // Only platforms that have a field get a trimmed value; all others pass none to their maker.
    std::optional<QString> value = field ? DeployPlatforms::trimmedField(fieldValue) : std::nullopt;
    if (field && field->isRequired && !value)
        return nullptr;
    if (platform == DeployPlatform::coolify) {
        const auto baseUrl = CoolifyAddress::normalizedBaseUrl(*value);
        if (!baseUrl)
            return nullptr;
        value = baseUrl->toString(QUrl::FullyEncoded);
    }
    return (*maker)(token, value);
}
