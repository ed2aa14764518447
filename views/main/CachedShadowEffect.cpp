#include "views/main/CachedShadowEffect.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPaintEngine>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <cstring>

namespace {

// The smallest rectangle holding every pixel where two outlines of one size differ.
QRect changedRect(const QImage& a, const QImage& b)
{
    int left = a.width(), right = -1, top = -1, bottom = -1;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        if (std::memcmp(p, q, size_t(a.width())) == 0)
            continue;
        int x0 = 0, x1 = a.width() - 1;
        while (p[x0] == q[x0])
            ++x0;
        while (p[x1] == q[x1])
            --x1;
        left = qMin(left, x0);
        right = qMax(right, x1);
        top = top < 0 ? y : top;
        bottom = y;
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

CachedShadowEffect::CachedShadowEffect(QObject* parent) : QGraphicsDropShadowEffect(parent) {}

int CachedShadowEffect::reach(qreal ratio) const
{
    // Past four radii a change in the outline moves the blurred shadow by far less than one
    // level; kept even so that a part is blurred on the same half-size grid as the whole.
    const int r = int(std::ceil(blurRadius() * ratio * 4));
    return r + (r & 1);
}

QImage CachedShadowEffect::shadowOf(const QImage& flat, const QRect& area, qreal ratio) const
{
    // The source moved by the offset, its alpha blurred by Qt's blur filter (the one its drop
    // shadow uses), then filled with the shadow's colour: the steps of Qt's drop shadow.
    QImage mask(area.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter p(&mask);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(offset() * ratio - QPointF(area.topLeft()), flat);
    p.end();

    QGraphicsScene scene;
    QGraphicsPixmapItem* item = scene.addPixmap(QPixmap::fromImage(mask));
    auto* blur = new QGraphicsBlurEffect;
    // The blur filter spreads 2.5 times its radius, the drop shadow its radius itself.
    blur->setBlurRadius(blurRadius() * ratio / 2.5);
    blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    item->setGraphicsEffect(blur);
    QImage shadow(area.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter s(&shadow);
    const QRectF all(QPointF(0, 0), QSizeF(area.size()));
    scene.render(&s, all, all);
    s.setCompositionMode(QPainter::CompositionMode_SourceIn);
    s.fillRect(shadow.rect(), color());
    s.end();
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
    QImage flat = source.toImage();
    const qreal ratio = flat.devicePixelRatioF();
    flat.setDevicePixelRatio(1.0);
    const QImage outline = flat.convertToFormat(QImage::Format_Alpha8);
    const QPointF made[2] = {offset(), QPointF(blurRadius(), 0)};
    QRect remade;   // where the shadow was made again, in the source's device pixels
    if (m_shadow.isNull() || outline.size() != m_outline.size() || made[0] != m_madeWith[0] ||
        made[1] != m_madeWith[1] || color().rgba() != m_madeColour || ratio != m_shadow.devicePixelRatioF()) {
        m_shadow = shadowOf(flat, flat.rect(), ratio);
        m_shadow.setDevicePixelRatio(ratio);
        m_madeWith[0] = made[0];
        m_madeWith[1] = made[1];
        m_madeColour = color().rgba();
        remade = flat.rect();
        ++m_blurs;
    } else if (outline != m_outline) {
        // Only the shadow near the change is blurred again, from a margin around it.
        const QPoint shift = (offset() * ratio).toPoint();
        const int m = reach(ratio);
        const QRect changed = changedRect(m_outline, outline).translated(shift);
        const QRect redo = changed.adjusted(-m, -m, m, m) & flat.rect();
        QRect from = redo.adjusted(-m, -m, m, m) & flat.rect();
        from.setLeft(from.left() & ~1);
        from.setTop(from.top() & ~1);
        const QImage part = shadowOf(flat, from, ratio);
        m_shadow.setDevicePixelRatio(1.0);
        QPainter p(&m_shadow);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(redo.topLeft(), part, redo.translated(-from.topLeft()));
        p.end();
        m_shadow.setDevicePixelRatio(ratio);
        remade = redo;
        ++m_blurs;
    }
    m_outline = outline;
    repaintBeyondClip(painter, remade.translated((QPointF(at) * ratio).toPoint()));
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(at, m_shadow);
    painter->drawPixmap(at, source);
    painter->setWorldTransform(restore);
}

void CachedShadowEffect::repaintBeyondClip(QPainter* painter, const QRect& remade)
{
    // A change inside one child (a thumbnail gone, the grid scrolled) repaints only that
    // child, but its shadow reaches past it: the part the painter may not touch would keep
    // the old shadow, so the whole source is painted once more. The second pass finds the
    // outline unchanged and blurs nothing.
    if (remade.isEmpty() || !painter->paintEngine())
        return;
    const QRegion clip = painter->paintEngine()->systemClip();
    if (clip.isEmpty() || (QRegion(remade) - clip).isEmpty())
        return;
    QTimer::singleShot(0, this, [this] { update(); });
}
