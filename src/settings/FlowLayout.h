#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Sets its children side by side at their implicit sizes and wraps them onto further
// lines, like words in a paragraph: lines are left-aligned, children top-aligned, a line
// as tall as its tallest child, `spacing` between neighbours and between lines. A child
// is never shrunk or stretched, and never moved to a new line while it is the first on
// its line, so one wider than the width sits alone and sticks out.
//
// Its implicit size is what the children need within its width, or within 420 when no
// width was set. Measuring and placing wrap at the same points whenever the width is
// the one measured with.
class FlowLayout : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    static constexpr qreal unspecifiedWidth = 420;

    explicit FlowLayout(QQuickItem *parent = nullptr);

    [[nodiscard]] qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

    // The size the children need within `availableWidth`.
    [[nodiscard]] QSizeF measure(qreal availableWidth) const;

Q_SIGNALS:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    [[nodiscard]] QList<QQuickItem *> placedChildren() const;
    void watch(QQuickItem *child);
    void relayout();

    qreal m_spacing = 0;
};
