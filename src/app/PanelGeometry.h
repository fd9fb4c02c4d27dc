#pragma once

#include "core/SwitchID.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QRectF>

#include <optional>

// Where the panel window sits and how tall it is, in screen coordinates (points,
// y growing downwards). Pure, so the placement rules are tested without windows.
struct PanelGeometry {
    // The panel view's 360-point card plus 22 points of side padding on either side.
    static constexpr qreal panelWidth = 404;
    static constexpr qreal cardWidth = 360;
    static constexpr qreal sideMargin = 22;
    // Minimum distance of the card from the visible area's left and right edges.
    static constexpr qreal screenInset = 8;
    // The panel view's top and bottom padding around its measured content.
    static constexpr qreal topAllowance = 6;
    static constexpr qreal bottomAllowance = 30;
    static constexpr qreal screenReserve = 24;
    static constexpr qreal minimumHeightCap = 240;

    struct Input {
        // The status item on screen; none while it has no place yet.
        std::optional<QRectF> statusItem;
        // The usable area of the status item's screen; none without any screen.
        std::optional<QRectF> availableGeometry;
        // The content height: the measured one, or the estimate before the first report.
        qreal contentHeight = 0;
        // The panel's current height; with allowShrink false the panel only grows.
        qreal currentHeight = 0;
        bool allowShrink = true;
        // The transparent margins around the card for its shadow; only where a compositor
        // blends them with what is under the window, else they would show black.
        bool hasMargins = true;
    };

    // What the panel hangs from when the status item's place is not known: the top right
    // corner of `available`, the usable area of a screen (inside it, so the corner
    // belongs to that screen).
    [[nodiscard]] static QRectF topRightAnchor(const QRectF &available);
    // What the panel hangs from where a tray host tells only the point of its icon that was
    // clicked: that point, brought inside `available` (a bar along an edge lies outside the
    // usable area, and the panel goes beside the bar, not over it).
    [[nodiscard]] static QRectF pointAnchor(const QPointF &point, const QRectF &available);

    // The panel's frame, or none when there is no status item to place it under. The
    // card keeps its inset from the screen's edges; margins that would reach past an
    // edge are left off, so the window and the popups drawn inside it stay on screen.
    // It hangs below the item, or above it where the item is in the lower half of the
    // screen, and stays whole inside the usable area where that holds it.
    [[nodiscard]] static std::optional<QRect> frame(const Input &input);
    // The card's left edge in screen coordinates, or none like frame().
    [[nodiscard]] static std::optional<qreal> cardLeft(const Input &input);

    // The content height before the panel view has measured itself: two columns of
    // tiles (Deploys and Localhost Tracker are not tiles of the grid), the mirror card
    // when it shows, and the chrome with or without the tab picker, with
    // `textAllowance` added for its lines of text (see textAllowance()).
    [[nodiscard]] static qreal fallbackContentHeight(const QList<SwitchID> &visibleSwitches, bool mirrorIsPresented,
                                                     bool showsPicker, qreal textAllowance = 0);
    // What the chrome's lines of text need beyond what fallbackContentHeight() holds for
    // them when drawn in `font`. The estimate holds lines as tall as 1.2 times their size,
    // as DejaVu Sans and Cantarell draw them; a font with taller lines (Noto Sans, at
    // about 1.36) makes each line of the chrome taller by the difference: the status
    // cards' title, value and detail lines, the footer's button and the tab picker's
    // labels. Without it the panel would first open shorter than its content, cut off
    // at its foot until its measured height arrived.
    [[nodiscard]] static qreal textAllowance(const QFont &font, bool showsPicker);
};
