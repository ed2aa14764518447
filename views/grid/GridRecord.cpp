/*
 * Reads a photo's thumbnail path and check state from a model index, giving an empty string or 0
 * for an invalid one.
 */
#include "views/grid/GridRecord.h"

#include "views/CTableItem.h"
#include "views/TableModel.h"

namespace gridrecord {

QString thumbnailPath(const QModelIndex& index)
{
    if (!index.isValid())
        return QString();
    // TableModel indexes carry the record itself; other models answer through a role.
    if (qobject_cast<const TableModel*>(index.model())) {
        const auto* record = static_cast<const CTableItem*>(index.internalPointer());
        return record ? record->thumbnailPath() : QString();
    }
    return index.data(kThumbnailPathRole).toString();
}

int checkState(const QModelIndex& index)
{
    return index.isValid() ? index.data(Qt::CheckStateRole).toInt() : 0;
}

}  // namespace gridrecord
