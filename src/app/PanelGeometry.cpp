#include "app/PanelGeometry.h"

#include <QFontMetricsF>
#include <QtMath>

#include <algorithm>
#include <cmath>

QRectF PanelGeometry::topRightAnchor(const QRectF &available)
{
    return QRectF(available.left() + available.width() - 1, available.top(), 1, 0);
}

QRectF PanelGeometry::pointAnchor(const QPointF &point, const QRectF &available)
{
    const qreal x = std::clamp(point.x(), available.left(), available.left() + available.width());
    const qreal y = std::clamp(point.y(), available.top(), available.top() + available.height());
    // One point wide, as the top right anchor is, centred on the point.
    return QRectF(x - 0.5, y, 1, 0);
}

std::optional<qreal> PanelGeometry::cardLeft(const Input &input)
{
    if (!input.statusItem)
        return std::nullopt;
    qreal cardX = input.statusItem->center().x() - cardWidth / 2;
    if (input.availableGeometry) {
        const QRectF &available = *input.availableGeometry;
        cardX = std::max(cardX, available.left() + screenInset);
        cardX = std::min(cardX, available.left() + available.width() - cardWidth - screenInset);
    }
    return cardX;
}

std::optional<QRect> PanelGeometry::frame(const Input &input)
{
    if (!input.statusItem)
        return std::nullopt;
    const QRectF item = *input.statusItem;
    const qreal side = input.hasMargins ? sideMargin : 0;
    const qreal allowances = input.hasMargins ? topAllowance + bottomAllowance : 0;

    const qreal desired = input.contentHeight + allowances;
    const qreal cap = input.availableGeometry
                          ? std::max(input.availableGeometry->height() - screenReserve, minimumHeightCap)
                          : desired;
    qreal height = std::min(desired, cap);
    if (!input.allowShrink)
        height = std::max(height, input.currentHeight);

    const qreal cardX = *cardLeft(input);
    qreal left = cardX - side;
    qreal right = cardX + cardWidth + side;
    if (input.availableGeometry) {
        left = std::max(left, input.availableGeometry->left());
        right = std::min(right, input.availableGeometry->left() + input.availableGeometry->width());
    }

    // The panel hangs from the status item. A tray in the lower half of the screen (a
    // bottom task bar) gets the panel above it instead, so it does not open off screen.
    // Where the usable area holds the panel, it stays whole inside, over the item's edge
    // if need be (a panel hanging from the middle of a side bar), and clear of a bar at
    // the far edge.
    qreal top = item.top() + item.height();
    if (input.availableGeometry) {
        const QRectF &available = *input.availableGeometry;
        const qreal availableBottom = available.top() + available.height();
        const bool fits = height <= available.height();
        if (item.center().y() > available.center().y()) {
            top = std::min(item.top(), availableBottom) - height;
            if (fits)
                top = std::max(top, available.top());
        } else if (fits) {
            top = std::min(top, availableBottom - height);
        }
    }

    return QRect(qRound(left), qRound(top), qRound(right - left), qRound(height));
}

qreal PanelGeometry::fallbackContentHeight(const QList<SwitchID> &visibleSwitches, bool mirrorIsPresented,
                                           bool showsPicker, qreal textAllowance)
{
    const auto tiles = std::count_if(visibleSwitches.cbegin(), visibleSwitches.cend(), [](SwitchID id) {
        return id != SwitchID::deploys && id != SwitchID::localhostTracker;
    });
    const auto rows = (tiles + 1) / 2;
    const qreal mirror = mirrorIsPresented && visibleSwitches.contains(SwitchID::mirror) ? 200 : 0;
    const qreal chrome = showsPicker ? 160 : 116;
    return mirror + (rows * 62 + chrome + textAllowance) + 1 + 54;
}

qreal PanelGeometry::textAllowance(const QFont &font, bool showsPicker)
{
    // The pixel sizes of the chrome's lines: a status card's title, value and detail, the
    // footer's button, and the tab picker's label when it shows.
    QList<int> lines{13, 15, 13, 13};
    if (showsPicker)
        lines.append(13);
    qreal allowance = 0;
    for (const int pixelSize : std::as_const(lines)) {
        QFont sized = font;
        sized.setPixelSize(pixelSize);
        // A line takes whole pixels.
        const qreal drawn = std::ceil(QFontMetricsF(sized).height());
        const qreal held = std::ceil(1.2 * pixelSize);
        allowance += std::max(0.0, drawn - held);
    }
    return allowance;
}
