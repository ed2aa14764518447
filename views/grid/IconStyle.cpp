/*
 * Paints the photo cells of the grid, answers their clicks and builds the picture shown while
 * photos are dragged. Painting, mouse handling and dragging first go through itemGeometry, which
 * works out the cell's outline and picture rectangles and leaves them in m_geometry; drawing and
 * hit testing read them from there. Since m_geometry holds one cell at a time, it has to be filled
 * again before another cell is handled. The draw helpers also need m_painter, which preparePaint
 * sets.
 */
#include "views/grid/IconStyle.h"

#include "gui/skin/SkinManager.h"
#include "views/PhotoActions.h"
#include "views/grid/GridRecord.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {
const QString kItemRect = QStringLiteral("ItemRect");
const QString kImage = QStringLiteral("Image");
}  // namespace

IconStyle::IconStyle(IPhotoActions& actions) : m_actions(&actions)
{
    loadImages();
}

void IconStyle::loadImages()
{
    SkinManager* skin = SkinManager::instance();
    skin->ChangePart(QStringLiteral("ListView"));
    skin->getPixmapList(m_openPathDown, QStringLiteral("OpOpenPath"));
    skin->getPixmapList(m_openPath, QStringLiteral("OpenPath"));
    skin->ChangePart(QStringLiteral("Other"));
    m_fallback = skin->getPixmap(QStringLiteral("s-Dragfile"));
}

QSize IconStyle::sizeHint(const QModelIndex&)
{
    // The index plays no part, and the size is asked of the bound actions at each call, so
    // setActions takes effect from the next request.
    return gridItemSize(*m_actions);
}

QRect IconStyle::visualRect(const QModelIndex& index)
{
    return m_view ? m_view->visualRect(index) : QRect();
}

QMap<QString, QRect> IconStyle::itemGeometry(const QModelIndex& index)
{
    const QRect r = visualRect(index);
    m_geometry.clear();
    const QRect item = r.adjusted(1, 1, -1, -1);
    const int x = item.left(), y = item.top(), W = item.width(), H = item.height();

    // Loaded here for its size alone; drawThumbnail reads the file again for the pixels.
    QImage thumb(gridrecord::thumbnailPath(index));
    if (thumb.isNull())
        thumb = m_fallback.toImage();
    const int w = thumb.width(), h = thumb.height();

    QRect image = item;
    // For an item starting at x = 1 with W = 198 and a picture 100 wide, left is 50 and right 150,
    // then 51 and 149 after the inset below. Height is centred this way only for a picture wider
    // than high; others take the item's full height.
    image.setLeft(x + (W - w) / 2);
    image.setRight(x + (W + w) / 2);
    if (w > h) {
        image.setTop(y + (H - h) / 2);
        image.setBottom(y + (H + h) / 2);
    }
    image.adjust(1, 1, -1, -1);
    // A thumbnail wider than the cell (a square one in a narrower cell) would put the
    // picture's click area past the cell's outline: both stay inside it.
    image = image.intersected(item);

    m_geometry.insert(kItemRect, item);
    m_geometry.insert(kImage, image);
    return m_geometry;
}

bool IconStyle::preparePaint(QPainter* painter, const QStyleOptionViewItem&, const QModelIndex& index)
{
    m_painter = painter;
    // paintItem is given a source index, while visualRect needs one of the view's own model, hence
    // the mapping back.
    itemGeometry(mapFromSource(index));
    return true;
}

void IconStyle::paintItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!index.isValid() || index.column() != 0)
        return;
    if (!preparePaint(painter, option, index))
        return;
    const bool checked = gridrecord::checkState(index) != 0;
    drawThumbnail(index);

    m_painter->save();
    bool highlight = option.state.testFlag(QStyle::State_Selected) || checked;
    // The pointer is tested against the picture, not the whole cell, so hovering over the margin
    // gives no outline.
    if (!highlight)
        highlight = pointerIn(m_geometry.value(kImage));
    const QPen pen = highlight ? QPen(QBrush(QColor(QStringLiteral("#ffffff"))), 2.0, Qt::SolidLine,
                                      Qt::SquareCap, Qt::BevelJoin)
                               : QPen(Qt::NoPen);
    drawFrame(pen);
    m_painter->restore();
}

void IconStyle::drawThumbnail(const QModelIndex& index)
{
    // Read at every paint: a preview puts a new file in its place (renamed over it).
    QPixmap thumb(gridrecord::thumbnailPath(index));
    if (thumb.isNull())
        thumb = m_fallback;
    if (thumb.isNull())
        return;
    m_painter->save();
    m_painter->drawPixmap(m_geometry.value(kImage), thumb);
    m_painter->restore();
}

void IconStyle::drawFrame(const QPen& pen)
{
    m_painter->save();
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter->setPen(pen);
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRoundedRect(m_geometry.value(kItemRect), 0, 0);
    m_painter->restore();
}

bool IconStyle::mouseEvent(QPoint pos, QModelIndex index, QMouseEvent* event)
{
    if (!index.isValid())
        return false;
    // m_geometry may still describe the last cell painted, so it is computed for the clicked one
    // before the hit test.
    itemGeometry(index);
    if (!event || event->button() != Qt::LeftButton)
        return false;
    const QRect image = m_geometry.value(kImage);
    if (event->type() == QEvent::MouseButtonDblClick && image.contains(pos))
        emit doubleclicked(index);
    if (m_view)
        m_view->viewport()->update(image);
    // False on every path leaves the event to the view, which still does its own selecting.
    return false;
}

bool IconStyle::helpEvent(QPoint, QModelIndex index, QHelpEvent*)
{
    if (!index.isValid())
        return false;
    itemGeometry(index);
    QToolTip::hideText();
    return false;
}

QPixmap IconStyle::dragPixmap(const QModelIndexList& indexes)
{
    if (!m_view)
        return QPixmap();
    QPixmap pixmap(m_view->viewport()->size());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const int n = indexes.size();
    // Larger stacks are fanned out more tightly. The translation adds up: with 5 photos the step
    // is 2 and the fifth lies at 10, 10. At most 12 are drawn, though the badge below shows the
    // full count.
    const int shift = n <= 3 ? 4 : (n <= 6 ? 2 : 1);
    for (int i = 0; i < qMin(n, 12); ++i) {
        painter.translate(shift, shift);
        const QModelIndex& index = indexes.at(i);
        if (!index.isValid() || index.column() != 0)
            continue;
        QStyleOptionViewItem option;
        option.state = QStyle::State_Selected | QStyle::State_MouseOver;
        option.rect = QRect(0, 0, m_view->viewport()->width(), gridItemSize(*m_actions).height());
        if (!preparePaint(&painter, option, index))
            return pixmap;
        painter.save();
        painter.setOpacity(0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::gray);
        painter.drawRect(QRect(13, 8, 125, 72).adjusted(2, 2, -2, -2));
        painter.restore();
    }
    // Drops the accumulated shift so that the badge sits in the top left corner whatever the
    // stack's depth.
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(QStringLiteral("#00ad50")));
    const QRectF disc(1, 1, 22, 22);
    painter.drawEllipse(disc);
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(12);
    painter.setFont(font);
    painter.drawText(disc, Qt::AlignCenter, QString::number(n));
    return pixmap;
}
