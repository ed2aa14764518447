// SkinManager, continued: the image atlas ("AllImage.png" described by "AllImage.xml") and
// the colour table ("Color.xml").
#include "gui/skin/SkinManager.h"

#include <QImageReader>
#include <QMovie>

#include <cmath>

namespace {

int intAttribute(const QDomElement& e, const char* name)
{
    return e.attribute(QLatin1String(name)).toInt();  // missing or unreadable counts as 0
}

// Target size of a picture of size `size` at scale s: × s, halved for a double-size
// source, each side truncated.
QSize targetSize(const QSize& size, double s, bool half)
{
    if (half)
        return QSize(int(size.width() * s / 2.0), int(size.height() * s / 2.0));
    return QSize(int(size.width() * s), int(size.height() * s));
}

int stateOfTag(const QString& tag)
{
    if (tag == QLatin1String("Normal")) return SkinManager::Normal;
    if (tag == QLatin1String("On")) return SkinManager::On;
    if (tag == QLatin1String("Down")) return SkinManager::Down;
    if (tag == QLatin1String("Disable")) return SkinManager::Disable;
    if (tag == QLatin1String("Hover")) return SkinManager::Hover;
    return 0;
}

}  // namespace

QDomNode SkinManager::findChildByTag(const QDomNode& parent, const QString& name)
{
    if (parent.isNull())
        return QDomNode();
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && n.nodeName() == name)
            return n;
    }
    return QDomNode();
}

void SkinManager::ChangePart(const QString& part)
{
    const QDomNode node = findChildByTag(m_atlasDoc.documentElement(), part);
    if (!node.isNull())
        m_currentPart = node;
}

QPixmap SkinManager::scalePixmap(const QPixmap& picture, bool half) const
{
    if (picture.isNull())
        return QPixmap();
    const QSize t = targetSize(picture.size(), m_scale, half);
    if (t.width() <= 0 || t.height() <= 0)
        return QPixmap();
    return picture.scaled(t, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage SkinManager::scaleImage(const QImage& picture, bool half) const
{
    if (picture.isNull())
        return QImage();
    const QSize t = targetSize(picture.size(), m_scale, half);
    if (t.width() <= 0 || t.height() <= 0)
        return QImage();
    return picture.scaled(t, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QPixmap SkinManager::cutImage(const QPixmap& atlas, const QDomNode& rectangle, bool half) const
{
    if (rectangle.isNull() || atlas.isNull())
        return QPixmap();
    const QDomElement e = rectangle.toElement();
    const QRect wanted(intAttribute(e, "x"), intAttribute(e, "y"), intAttribute(e, "width"),
                       intAttribute(e, "height"));
    // From the atlas drawn at this scale the cut is the picture itself; from the double-size
    // one it is resampled, which blurs thin lines.
    if (half && !m_scaledAtlas.isNull() && atlas.cacheKey() == m_atlas.cacheKey() && !wanted.isEmpty()) {
        const double f = m_scaledAtlasFactor;
        const QRect drawn(int(wanted.x() * f), int(wanted.y() * f), int(wanted.width() * f),
                          int(wanted.height() * f));
        if (m_scaledAtlas.rect().contains(drawn) && !drawn.isEmpty()) {
            const QPixmap piece = m_scaledAtlas.copy(drawn);
            const QSize t = targetSize(wanted.size(), m_scale, true);
            return piece.size() == t ? piece : piece.scaled(t, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }
    QPixmap copy;
    if (wanted.width() <= 0 || wanted.height() <= 0) {
        copy = atlas;  // no size given: the whole atlas
    } else {
        // Only the part inside the atlas; a rectangle wholly outside gives nothing (a bare
        // QPixmap::copy would hand back the whole atlas for an empty rectangle).
        const QRect inside = wanted & atlas.rect();
        if (inside.isEmpty())
            return QPixmap();
        copy = atlas.copy(inside);
    }
    return scalePixmap(copy, half);
}

QPixmap SkinManager::getPixmap(const QString& name)
{
    const QDomNode image = findChildByTag(m_currentPart, name);
    const QDomElement first = image.firstChildElement();
    if (first.isNull())
        return QPixmap();
    return cutImage(m_atlas, first, m_doubleSizeAtlas);
}

void SkinManager::getStatePixmaps(QMap<int, QPixmap>& map, const QString& name, bool half)
{
    const QDomNode image = findChildByTag(m_currentPart, name);
    for (QDomElement r = image.firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
        const QPixmap cut = cutImage(m_atlas, r, half);
        const int state = stateOfTag(r.tagName());
        if (state != 0)
            map[state] = cut;
    }
}

void SkinManager::getPixmapList(QList<QPixmap>& list, const QString& name)
{
    const QDomNode image = findChildByTag(m_currentPart, name);
    if (image.firstChildElement().isNull())
        return;
    list.clear();
    for (QDomElement r = image.firstChildElement(); !r.isNull(); r = r.nextSiblingElement())
        list.append(cutImage(m_atlas, r, m_doubleSizeAtlas));
}

void SkinManager::scaleMovie(QMovie* movie, bool half) const
{
    if (!movie)
        return;
    const QSize native = QImageReader(movie->fileName()).size();
    if (!native.isValid())
        return;
    double w = std::round(native.width() * m_scale);
    double h = std::round(native.height() * m_scale);
    if (half) {
        w = std::round(w / 2.0);
        h = std::round(h / 2.0);
    }
    movie->setScaledSize(QSize(int(w), int(h)));
}

void SkinManager::colorMap(QMap<QString, QString>& map, const QString& group) const
{
    const QDomNode g = findChildByTag(m_colorDoc.documentElement(), group);
    if (g.firstChildElement().isNull())
        return;
    map.clear();
    for (QDomElement e = g.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        map.insert(e.tagName(), e.attribute(QStringLiteral("color")));
}

void SkinManager::colorValues(QMap<QString, QColor>& map, const QString& group) const
{
    const QDomNode g = findChildByTag(m_colorDoc.documentElement(), group);
    if (g.firstChildElement().isNull())
        return;
    map.clear();
    for (QDomElement e = g.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        map.insert(e.tagName(), QColor(qBound(0, intAttribute(e, "R"), 255),
                                       qBound(0, intAttribute(e, "G"), 255),
                                       qBound(0, intAttribute(e, "B"), 255), 255));
}
