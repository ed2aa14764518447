/*
 * Declares a delegate bound to one view and one style at a time. setView connects both and makes
 * eventFilter receive the viewport's events; the Qt overrides then forward to the style or fall
 * back to the standard delegate.
 */
#pragma once
// The photo grid's item delegate: hands painting, sizing and the viewport's events to the
// grid's paint style.
#include <QStyledItemDelegate>

class DelegateStyleInterface;
class QAbstractItemView;

class ViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    ViewDelegate(DelegateStyleInterface* style, QObject* parent);

    void setView(QAbstractItemView* view);
    QAbstractItemView* view() const { return m_view; }

    bool eventFilter(QObject* object, QEvent* event) override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void ChangeToIndex(QModelIndex index);

private:
    // The index the style paints from: mapped when the view's model is a proxy, unchanged
    // otherwise.
    QModelIndex toSource(const QModelIndex& index) const;

    QAbstractItemView* m_view = nullptr;
    // Not owned: the delegate never deletes it. May be null, which the methods check before use.
    DelegateStyleInterface* m_style = nullptr;
};
