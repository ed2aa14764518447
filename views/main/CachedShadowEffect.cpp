#include "views/main/CachedShadowEffect.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>

CachedShadowEffect::CachedShadowEffect(QObject* parent) : QGraphicsDropShadowEffect(parent) {}

QImage CachedShadowEffect::shadowOf(const QImage& source) const
{
    // The source moved by the offset, its alpha blurred by Qt's blur filter (the one its drop
    // shadow uses), then filled with the shadow's colour: the steps of Qt's drop shadow.
    const qreal ratio = source.devicePixelRatioF();
    QImage mask(source.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QImage flat = source;
    flat.setDevicePixelRatio(1.0);
    QPainter p(&mask);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(offset() * ratio, flat);
    p.end();

    QGraphicsScene scene;
    QGraphicsPixmapItem* item = scene.addPixmap(QPixmap::fromImage(mask));
    auto* blur = new QGraphicsBlurEffect;
    // The blur filter spreads 2.5 times its radius, the drop shadow its radius itself.
    blur->setBlurRadius(blurRadius() * ratio / 2.5);
    blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    item->setGraphicsEffect(blur);
    QImage shadow(source.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter s(&shadow);
    const QRectF all(QPointF(0, 0), QSizeF(source.size()));
    scene.render(&s, all, all);
    s.setCompositionMode(QPainter::CompositionMode_SourceIn);
    s.fillRect(shadow.rect(), color());
    s.end();
    shadow.setDevicePixelRatio(ratio);
    return shadow;
}

void CachedShadowEffect::draw(QPainter* painter)
{
    if (blurRadius() <= 0 && offset().isNull()) {
        drawSource(painter);
        return;
    }
    QPoint at;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &at, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (source.isNull())
        return;
    const QImage image = source.toImage();
    const QImage outline = image.convertToFormat(QImage::Format_Alpha8);
    const QPointF made[2] = {offset(), QPointF(blurRadius(), 0)};
    if (m_shadow.isNull() || outline != m_outline || made[0] != m_madeWith[0] || made[1] != m_madeWith[1] ||
        color().rgba() != m_madeColour || image.devicePixelRatioF() != m_shadow.devicePixelRatioF()) {
        m_shadow = shadowOf(image);
        m_outline = outline;
        m_madeWith[0] = made[0];
        m_madeWith[1] = made[1];
        m_madeColour = color().rgba();
        ++m_blurs;
    }
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(at, m_shadow);
    painter->drawPixmap(at, source);
    painter->setWorldTransform(restore);
}
