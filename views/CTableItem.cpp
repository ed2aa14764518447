#include "views/CTableItem.h"

CTableItem::CTableItem() = default;
CTableItem::~CTableItem() = default;

void CTableItem::setThumbnailPath(QString path)
{
    m_thumbnailPath = std::move(path);
    reloadThumbnail();
}

void CTableItem::reloadThumbnail()
{
    QImage image;
    if (!m_thumbnailPath.isEmpty())
        image.load(m_thumbnailPath);
    m_thumbnail = image;
}

QPixmap CTableItem::thumbnail() const
{
    return m_thumbnail.isNull() ? QPixmap() : QPixmap::fromImage(m_thumbnail);
}
