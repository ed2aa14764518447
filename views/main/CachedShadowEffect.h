#pragma once
// A drop shadow that is blurred again only when the outline of what it shadows changes. The
// main widget's pages are clear but for their photos and buttons, so the shadow follows
// them; Qt's own effect blurs the whole page at every repaint of one thumbnail.
#include <QGraphicsDropShadowEffect>
#include <QImage>

class CachedShadowEffect : public QGraphicsDropShadowEffect
{
    Q_OBJECT
public:
    explicit CachedShadowEffect(QObject* parent = nullptr);

    /** How many times the shadow was blurred so far. */
    int blurCount() const { return m_blurs; }

protected:
    void draw(QPainter* painter) override;

private:
    /** The shadow over `area` (device pixels) of `flat`, the source at a ratio of 1. */
    QImage shadowOf(const QImage& flat, const QRect& area, qreal ratio) const;
    int reach(qreal ratio) const;
    /** Asks for a repaint when the shadow made again at `remade` (device pixels) reaches
     *  past the area `painter` paints. */
    void repaintBeyondClip(QPainter* painter, const QRect& remade);

    QImage m_outline;   // the alpha of the source the shadow was made from
    QImage m_shadow;
    QPointF m_madeWith[2];   // offset and (blur radius, 0) of m_shadow
    QRgb m_madeColour = 0;
    int m_blurs = 0;
};
