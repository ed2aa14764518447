#include "views/grid/GridRecord.h"

#if __has_include("views/TableModel.h") && __has_include("views/CTableItem.h")
#include "views/CTableItem.h"
#include "views/TableModel.h"
#define LUMARIS_HAS_TABLE_MODEL 1
#else
#define LUMARIS_HAS_TABLE_MODEL 0
#endif

namespace gridrecord {

QString thumbnailPath(const QModelIndex& index)
{
    if (!index.isValid())
        return QString();
#if LUMARIS_HAS_TABLE_MODEL
    if (qobject_cast<const TableModel*>(index.model())) {
        const auto* record = static_cast<const CTableItem*>(index.internalPointer());
        return record ? record->thumbnailPath() : QString();
    }
#endif
    return index.data(kThumbnailPathRole).toString();
}

int checkState(const QModelIndex& index)
{
    return index.isValid() ? index.data(Qt::CheckStateRole).toInt() : 0;
}

}  // namespace gridrecord
