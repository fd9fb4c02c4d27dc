#include "deploys/DeployPill.h"

#include "look/SymbolIcons.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal height = 22;
constexpr qreal gap = 4;

QFont countFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(13); // 12.5 pt, rounded to whole pixels at this scale
    font.setBold(true);
    // Digits of one width, so a pill's width depends only on how many digits it shows.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

QColor toneColour(DeployPill::Tone tone)
{
    switch (tone) {
    case DeployPill::Tone::queued:
        return QColor(142, 142, 147);
    case DeployPill::Tone::building:
        return QColor(10, 132, 255);
    case DeployPill::Tone::succeeded:
        return QColor(48, 209, 88);
    case DeployPill::Tone::failed:
        return QColor(255, 69, 58);
    }
    return Qt::gray;
}

QString spokenWord(DeployPill::Tone tone)
{
    switch (tone) {
    case DeployPill::Tone::queued:
        return QStringLiteral("queued");
    case DeployPill::Tone::building:
        return QStringLiteral("deploying");
    case DeployPill::Tone::succeeded:
        return QStringLiteral("deployed");
    case DeployPill::Tone::failed:
        return QStringLiteral("failed");
    }
    return {};
}

// The room of one digit: the widest of the ten. The fixed-pitch hint does not change the
// family, and some desktop fonts (Cantarell) draw their digits at different widths, so a
// pill would otherwise change its width with the digits it shows, not only their number.
qreal digitWidth()
{
    const QFontMetricsF metrics(countFont());
    qreal widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    return widest;
}

} // namespace

QList<DeployPill> DeployPill::pills(const QList<Deployment> &deployments,
                                    const QHash<DeployPlatform, DeployFlash> &flashes)
{
    QList<DeployPill> result;
    for (DeployPlatform platform : DeployPlatforms::all()) {
        qint64 count = 0;
        bool building = false;
        for (const Deployment &deployment : deployments) {
            if (deployment.platform != platform)
                continue;
            ++count;
            building = building || deployment.phase.kind == DeployPhase::Kind::building;
        }
        if (count > 0) {
            result.append({platform, count, building ? Tone::building : Tone::queued});
            continue;
        }
        const auto flash = flashes.constFind(platform);
        if (flash != flashes.cend())
            result.append(
                {platform, flash->count, flash->outcome == DeployOutcome::failed ? Tone::failed : Tone::succeeded});
    }
    return result;
}

QString DeployPill::accessibilityLabel(const QList<DeployPill> &pills)
{
    QStringList sentences;
    for (const DeployPill &pill : pills)
        sentences.append(QStringLiteral("%1: %2 %3.")
                             .arg(DeployPlatforms::displayName(pill.platform))
                             .arg(pill.count)
                             .arg(spokenWord(pill.tone)));
    return sentences.join(QLatin1Char(' '));
}

namespace DeployPillRenderer {

qreal pillWidth(qint64 count)
{
    return digitWidth() * QString::number(count).size() + 34;
}

QImage image(const QList<DeployPill> &pills, qreal devicePixelRatio)
{
    qreal width = 0;
    for (const DeployPill &pill : pills)
        width += pillWidth(pill.count);
    width += gap * std::max<qsizetype>(0, pills.size() - 1);
    width = std::max<qreal>(width, 1);

    QImage image(QSize(static_cast<int>(std::ceil(width * devicePixelRatio)),
                       static_cast<int>(std::ceil(height * devicePixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = countFont();
    painter.setFont(font);
    qreal x = 0;
    for (const DeployPill &pill : pills) {
        const qreal pillW = pillWidth(pill.count);
        const QRectF rect(x, 0, pillW, height);
        QPainterPath path;
        path.addRoundedRect(rect, 11, 11);
        painter.fillPath(path, toneColour(pill.tone));
        const QRectF symbolRect(rect.left() + 8, rect.center().y() - 7, 14, 14);
        const QImage symbol = SymbolIcons::templateImage(
            DeployPlatforms::symbolName(pill.platform),
            QSize(static_cast<int>(14 * devicePixelRatio), static_cast<int>(14 * devicePixelRatio)), Qt::white);
        // A symbol the icon set lacks is left out; the pill keeps its colour and number.
        if (!symbol.isNull())
            painter.drawImage(symbolRect, symbol);
        painter.setPen(Qt::white);
        // The number centred in the room its digits take, however wide this font draws them.
        const QString number = QString::number(pill.count);
        const QRectF textRect(rect.left() + 26, 0, digitWidth() * number.size(), height);
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, number);
        x += pillW + gap;
    }
    return image;
}

} // namespace DeployPillRenderer
