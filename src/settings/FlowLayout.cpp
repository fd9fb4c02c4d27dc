/*
 * Lays out the item's visible, sized children in rows that wrap, in two passes that agree on where
 * lines break. Any change that can move a child goes through relayout(), which only schedules a
 * polish: a child added or removed, a child's implicit size or visibility, the item's width, or
 * the spacing. Qt then runs updatePolish(), which measures to set the implicit size and then walks
 * the same children to position and size them.
 */
#include "settings/FlowLayout.h"

FlowLayout::FlowLayout(QQuickItem *parent)
    : QQuickItem(parent)
{}

void FlowLayout::setSpacing(qreal spacing)
{
    // An unchanged spacing emits nothing and schedules no layout.
    if (qFuzzyCompare(m_spacing, spacing))
        return;
    m_spacing = spacing;
    Q_EMIT spacingChanged();
    relayout();
}

QList<QQuickItem *> FlowLayout::placedChildren() const
{
    QList<QQuickItem *> children;
    // An item with no size of its own (a Repeater beside the chips it made) takes no place.
    for (QQuickItem *child : childItems()) {
        if (child->isVisible() && child->implicitWidth() > 0)
            children.append(child);
    }
    return children;
}

QSizeF FlowLayout::measure(qreal availableWidth) const
{
    qreal lineWidth = 0;
    qreal lineHeight = 0;
    qreal totalHeight = 0;
    qreal widestLine = 0;
    // With spacing 8, width 100 and widths 40, 40, 30, the line holds 40, then 40+8+40=88, and
    // 88+8+30=126 overflows. The 30 starts line two, giving 88 wide and both line heights plus 8
    // tall.
    for (const QQuickItem *child : placedChildren()) {
        const qreal w = child->implicitWidth();
        const qreal h = child->implicitHeight();
        if (lineWidth > 0 && lineWidth + m_spacing + w > availableWidth) {
            widestLine = qMax(widestLine, lineWidth);
            totalHeight += lineHeight + m_spacing;
            lineWidth = w;
            lineHeight = h;
        } else {
            lineWidth += lineWidth > 0 ? m_spacing + w : w;
            lineHeight = qMax(lineHeight, h);
        }
    }
    // The last line is only added here, since wrapping closes earlier lines; with no placed
    // children the result is 0 by 0.
    return {qMax(widestLine, lineWidth), totalHeight + lineHeight};
}

void FlowLayout::updatePolish()
{
    const QSizeF needed = measure(widthValid() ? width() : unspecifiedWidth);
    setImplicitSize(needed.width(), needed.height());

    qreal x = 0;
    qreal y = 0;
    qreal lineHeight = 0;
    const qreal right = widthValid() ? width() : unspecifiedWidth;
    for (QQuickItem *child : placedChildren()) {
        const qreal w = child->implicitWidth();
        const qreal h = child->implicitHeight();
        // x already includes the spacing after the previous child, so this is measure()'s
        // lineWidth + spacing + w test.
        if (x > 0 && x + w > right) {
            x = 0;
            y += lineHeight + m_spacing;
            lineHeight = 0;
        }
        child->setPosition({x, y});
        // Each child is set to its implicit size, whatever size it was given before.
        child->setSize({w, h});
        lineHeight = qMax(lineHeight, h);
        x += w + m_spacing;
    }
}

void FlowLayout::watch(QQuickItem *child)
{
    // Each of these can change a child's size or whether placedChildren() takes it, so each
    // reschedules the layout.
    connect(child, &QQuickItem::implicitWidthChanged, this, &FlowLayout::relayout);
    connect(child, &QQuickItem::implicitHeightChanged, this, &FlowLayout::relayout);
    connect(child, &QQuickItem::visibleChanged, this, &FlowLayout::relayout);
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemChildAddedChange) {
        watch(value.item);
        relayout();
    } else if (change == ItemChildRemovedChange) {
        // Drops every connection from the removed child to this item, including those watch()
        // made.
        disconnect(value.item, nullptr, this, nullptr);
        relayout();
    }
    QQuickItem::itemChange(change, value);
}

void FlowLayout::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height never decides where lines break, so only a width change reschedules.
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width()))
        relayout();
}

void FlowLayout::relayout()
{
    // Many changes before the next frame still lead to one updatePolish().
    polish();
}
