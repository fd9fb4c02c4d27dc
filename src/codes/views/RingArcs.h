#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The strokes of a countdown ring: a full circle for the track (flat ends) and, over it,
// an arc from the top running clockwise over `fraction` of the circle (round ends). The
// circle, `diameter` across, stands in the item's centre, and both lines are centred on
// its outline, so the item is made wider than the circle by a line and a pixel of
// smoothing. Drawn as a picture, which every renderer clips with the item's ancestors;
// Qt's software renderer lets a Shape cut away by a clip draw over what lies outside it.
class RingArcs : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal fraction READ fraction WRITE setFraction NOTIFY fractionChanged)
    Q_PROPERTY(qreal diameter READ diameter WRITE setDiameter NOTIFY diameterChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY trackColorChanged)
    Q_PROPERTY(QColor arcColor READ arcColor WRITE setArcColor NOTIFY arcColorChanged)

public:
    explicit RingArcs(QQuickItem *parent = nullptr);

    [[nodiscard]] qreal fraction() const { return m_fraction; }
    void setFraction(qreal fraction);
    [[nodiscard]] qreal diameter() const { return m_diameter; }
    void setDiameter(qreal diameter);
    [[nodiscard]] qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal lineWidth);
    [[nodiscard]] QColor trackColor() const { return m_trackColor; }
    void setTrackColor(const QColor &color);
    [[nodiscard]] QColor arcColor() const { return m_arcColor; }
    void setArcColor(const QColor &color);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void fractionChanged();
    void diameterChanged();
    void lineWidthChanged();
    void trackColorChanged();
    void arcColorChanged();

private:
    qreal m_fraction = 0;
    qreal m_diameter = 0;
    qreal m_lineWidth = 1;
    QColor m_trackColor = Qt::transparent;
    QColor m_arcColor = Qt::transparent;
};
