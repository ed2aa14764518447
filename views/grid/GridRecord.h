#pragma once
// What the grid painting reads of a photo: its thumbnail file and its check state.
#include <QModelIndex>
#include <QString>

namespace gridrecord {

/** Role under which a model other than the photo list model can hand the thumbnail path. */
constexpr int kThumbnailPathRole = Qt::UserRole + 1;

QString thumbnailPath(const QModelIndex& index);
int checkState(const QModelIndex& index);

}  // namespace gridrecord
