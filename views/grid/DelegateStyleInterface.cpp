/*
 * Translates indexes between a source model and the proxy model the view shows, in either
 * direction; without a view, or when its model is no proxy, the index comes back unchanged.
 */
#include "views/grid/DelegateStyleInterface.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>

QModelIndex DelegateStyleInterface::mapFromSource(const QModelIndex& index) const
{
    QAbstractItemView* v = view();
    if (v)
        if (auto* proxy = qobject_cast<QAbstractProxyModel*>(v->model()))
            return proxy->mapFromSource(index);
    return index;
}

QModelIndex DelegateStyleInterface::mapToSource(const QModelIndex& index) const
{
    QAbstractItemView* v = view();
    if (v)
        if (auto* proxy = qobject_cast<QAbstractProxyModel*>(v->model()))
            return proxy->mapToSource(index);
    return index;
}
