/*
 * Paints a countdown ring for QML. Each setter stores its value, schedules a repaint with update()
 * and notifies only when the value really changed. paint draws the track first and then the arc
 * over it.
 */
#include "codes/views/RingArcs.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

RingArcs::RingArcs(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RingArcs::setFraction(qreal fraction)
{
    // Never more than the whole circle, never backwards.
    fraction = std::clamp(fraction, 0.0, 1.0);
    // qFuzzyCompare fails against zero, so both sides are shifted by one; with fraction kept in
    // 0..1, a change from 0 to 0.001 is still seen.
    if (qFuzzyCompare(1 + m_fraction, 1 + fraction))
        return;
    m_fraction = fraction;
    update();
    Q_EMIT fractionChanged();
}

void RingArcs::setDiameter(qreal diameter)
{
    if (qFuzzyCompare(m_diameter, diameter))
        return;
    m_diameter = diameter;
    update();
    Q_EMIT diameterChanged();
}

void RingArcs::setLineWidth(qreal lineWidth)
{
    if (qFuzzyCompare(m_lineWidth, lineWidth))
        return;
    m_lineWidth = lineWidth;
    update();
    Q_EMIT lineWidthChanged();
}

void RingArcs::setTrackColor(const QColor &color)
{
    if (m_trackColor == color)
        return;
    m_trackColor = color;
    update();
    Q_EMIT trackColorChanged();
}

void RingArcs::setArcColor(const QColor &color)
{
    if (m_arcColor == color)
        return;
    m_arcColor = color;
    update();
    Q_EMIT arcColorChanged();
}

void RingArcs::paint(QPainter *painter)
{
    // A zero or negative diameter or line width draws nothing, not even the track.
    if (m_diameter <= 0 || m_lineWidth <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    // Centred whatever the item's size: a 100 by 100 item with diameter 80 gives the rectangle
    // (10, 10, 80, 80).
    const QRectF circle(width() / 2 - m_diameter / 2, height() / 2 - m_diameter / 2, m_diameter, m_diameter);
    // A fully transparent track is skipped rather than drawn invisibly.
    if (m_trackColor.alpha() > 0) {
        painter->setPen(QPen(m_trackColor, m_lineWidth, Qt::SolidLine, Qt::FlatCap));
        painter->drawEllipse(circle);
    }
    if (m_fraction <= 0 || m_arcColor.alpha() == 0)
        return;
    // Angles run counter-clockwise from three o'clock: start at twelve, sweep negative.
    QPainterPath arc;
    arc.arcMoveTo(circle, 90);
    // With fraction 0.25 the sweep is -90 degrees: from twelve to three o'clock.
    arc.arcTo(circle, 90, -360 * m_fraction);
    painter->setPen(QPen(m_arcColor, m_lineWidth, Qt::SolidLine, Qt::RoundCap));
    painter->drawPath(arc);
}
