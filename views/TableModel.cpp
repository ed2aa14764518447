#include "views/TableModel.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>

#include "gui/skin/SkinManager.h"
#include "views/CTableItem.h"

TableModel::TableModel(QObject* parent) : QAbstractItemModel(parent) {}
TableModel::~TableModel() = default;

QModelIndex TableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent) || m_items.isEmpty() || parent.isValid())
        return QModelIndex();
    CTableItem* item = m_items.value(row, nullptr);
    return item ? createIndex(row, column, item) : QModelIndex();
}

QModelIndex TableModel::parent(const QModelIndex&) const { return QModelIndex(); }

int TableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_items.size();
}

int TableModel::columnCount(const QModelIndex&) const { return 1; }

CTableItem* TableModel::itemOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<CTableItem*>(index.internalPointer()) : nullptr;
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    CTableItem* item = itemOf(index);
    if (!item)
        return QVariant();
    switch (role) {
    case Qt::DecorationRole: {
        SkinManager* skin = SkinManager::instance();
        skin->ChangePart("ListView");
        const QPixmap pixmap = skin->getPixmap("ThumbnailA");
        if (pixmap.isNull())
            return QIcon();
        return QIcon(pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::CheckStateRole:
        return item->checkState();
    default:
        return QVariant();
    }
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    CTableItem* item = itemOf(index);
    if (!item || (role != Qt::CheckStateRole && role != Qt::UserRole))
        return false;
    item->setCheckState(value.toBool() ? Qt::Checked : Qt::Unchecked);
    connectSelection();
    return true;
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return QAbstractItemModel::flags(index);
    return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
}

void TableModel::setView(QAbstractItemView* view)
{
    m_view = view;
    connectSelection();
}

void TableModel::connectSelection()
{
    if (!m_view || !m_view->selectionModel())
        return;
    QItemSelectionModel* selection = m_view->selectionModel();
    disconnect(selection, &QItemSelectionModel::selectionChanged, this, &TableModel::UpdateSelectionSlot);
    connect(selection, &QItemSelectionModel::selectionChanged, this, &TableModel::UpdateSelectionSlot);
}

void TableModel::setItems(const QVector<CTableItem*>& items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

bool TableModel::appendItem(CTableItem* item, bool atTop)
{
    if (!item)
        return false;
    const int row = atTop ? 0 : m_items.size();
    beginInsertRows(QModelIndex(), row, row);
    m_items.insert(row, item);
    endInsertRows();
    return true;
}

void TableModel::removeCheckedItems()
{
    const int n = rowCount();
    int removed = 0;
    for (int i = 0; i < n; ++i) {
        const QModelIndex idx = index(i - removed, 0);
        CTableItem* item = itemOf(idx);
        if (!item)
            break;
        if (data(idx, Qt::CheckStateRole).toBool()) {
            beginRemoveRows(QModelIndex(), i - removed, i - removed);
            m_items.removeOne(item);
            endRemoveRows();
            ++removed;
        }
    }
}

void TableModel::removeItems(const QVector<CTableItem*>& items)
{
    for (CTableItem* item : items) {
        const int row = m_items.indexOf(item);
        if (row < 0)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_items.remove(row);
        endRemoveRows();
    }
}

QModelIndex TableModel::sourceIndex(const QModelIndex& index) const
{
    if (m_view) {
        if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(m_view->model()))
            return proxy->mapToSource(index);
    }
    return index;
}

void TableModel::UpdateSelectionSlot(const QItemSelection& selected, const QItemSelection& deselected)
{
    for (const QModelIndex& idx : selected.indexes()) {
        CTableItem* item = itemOf(sourceIndex(idx));
        if (item && item->checkState() == 0)
            item->setCheckState(Qt::Checked);
    }
    for (const QModelIndex& idx : deselected.indexes()) {
        CTableItem* item = itemOf(sourceIndex(idx));
        if (item && item->checkState() != 0)
            item->setCheckState(Qt::Unchecked);
    }
}

void TableModel::refreshItem(CTableItem* item)
{
    const int row = m_items.indexOf(item);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, 0));
}
