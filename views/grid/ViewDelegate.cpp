/*
 * Connects the grid's view to its paint style. Painting is passed on with the index mapped to the
 * source model when the view shows a proxy, while mouse and tooltip events, caught by a filter on
 * the viewport, are passed on with the view's own index. setView has to run before events can
 * arrive: it gives the style its view and installs the filter. Without a style, painting and event
 * forwarding do nothing.
 */
#include "views/grid/ViewDelegate.h"

#include "common/FileUtils.h"
#include "gui/skin/SkinManager.h"
#include "views/grid/DelegateStyleInterface.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QHelpEvent>
#include <QHoverEvent>
#include <QLineEdit>
#include <QMouseEvent>

ViewDelegate::ViewDelegate(DelegateStyleInterface* style, QObject* parent)
    : QStyledItemDelegate(parent), m_style(style)
{
}

void ViewDelegate::setView(QAbstractItemView* view)
{
    if (m_style)
        m_style->setView(view);
    // The filter comes off the old viewport first; otherwise its events would go on being handled
    // here against the new view's cells.
    if (m_view && m_view->viewport())
        m_view->viewport()->removeEventFilter(this);
    m_view = view;
    if (m_view)
        m_view->viewport()->installEventFilter(this);
}

QModelIndex ViewDelegate::toSource(const QModelIndex& index) const
{
    if (m_view)
        if (auto* proxy = qobject_cast<QAbstractProxyModel*>(m_view->model()))
            return proxy->mapToSource(index);
    return index;
}

void ViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_style)
        return;
    // Renewed for each cell, since the style takes the cell's rectangle from whichever view it was
    // given last.
    m_style->setView(m_view);
    m_style->paintItem(painter, option, toSource(index));
}

QSize ViewDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    return m_style ? m_style->sizeHint(index) : QSize();
}

bool ViewDelegate::eventFilter(QObject* object, QEvent* event)
{
    const bool result = QStyledItemDelegate::eventFilter(object, event);
    if (!m_view || !m_style)
        return result;
    // Positions come from the event itself, never from the global cursor mapped back: under a
    // reparenting window manager Qt's idea of where the window lies can be stale after the
    // window was mapped, and every click then missed its cell.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Stored before the hit test, so that the pointer is passed on even when it is over no
        // cell.
        m_style->setPointer(mouse->pos());
        const QModelIndex index = m_view->indexAt(mouse->pos());
        // The style decides whether the event stops here: true keeps it from the view, false lets
        // the view select and drag as usual.
        return index.isValid() && m_style->mouseEvent(mouse->pos(), index, mouse);
    }
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_view->indexAt(help->pos());
        return index.isValid() && m_style->helpEvent(help->pos(), index, help);
    }
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // The position is stored before the repaint is asked for, because the style picks the
        // hovered cell's outline from it while painting.
        m_style->setPointer(static_cast<QHoverEvent*>(event)->pos());
        m_view->update();
        return result;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        m_style->clearPointer();
        m_view->update();
        return result;
    default:
        return result;
    }
}

QWidget* ViewDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    // Only column 0 gets the small line edit; setModelData makes the same split, so the two must
    // change together.
    if (index.column() != 0)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* edit = new QLineEdit(parent);
    edit->setFixedSize(100, 20);
    edit->move(option.rect.topLeft());
    edit->setProperty(STYLE_KEY, "LISTVIEW_CHANGE_NAME_LINEEDIT");
    return edit;
}

void ViewDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    QStyledItemDelegate::setEditorData(editor, index);
}

void ViewDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (index.column() != 0) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Renaming is not offered: a legal name is accepted and the photo list stays as it is.
    auto* edit = qobject_cast<QLineEdit*>(editor);
    const QString name = edit ? edit->text().trimmed() : QString();
    // A line edit left empty or holding only spaces counts as no name.
    if (name.isEmpty())
        return;
    (void)isIllegalFileName(name);
}

void ViewDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem&,
                                        const QModelIndex& index) const
{
    if (!m_style)
        return;
    editor->setGeometry(m_style->itemGeometry(toSource(index)).value(QStringLiteral("NodeText")));
}

bool ViewDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
