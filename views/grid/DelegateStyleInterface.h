#pragma once
// The paint style of an item view: paints and measures a cell, names its rectangles and
// answers the viewport's mouse and tool-tip events. The delegate forwards to it.
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QStyleOptionViewItem>

class QAbstractItemView;
class QHelpEvent;
class QMouseEvent;
class QPainter;

class DelegateStyleInterface : public QObject
{
public:
    DelegateStyleInterface() = default;
    ~DelegateStyleInterface() override = default;

    virtual void paintItem(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) {}
    virtual QPixmap dragPixmap(const QModelIndexList& indexes) = 0;
    virtual bool preparePaint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) = 0;
    virtual bool queryFlag(int flag) = 0;
    virtual void setView(QAbstractItemView*) {}
    virtual QAbstractItemView* view() const { return nullptr; }
    virtual void setLayoutValues(int, int, int) {}
    virtual bool mouseEvent(QPoint pos, QModelIndex index, QMouseEvent* event) = 0;
    virtual bool helpEvent(QPoint pos, QModelIndex index, QHelpEvent* event) = 0;
    virtual QSize sizeHint(const QModelIndex& index) = 0;
    virtual QMap<QString, QRect> itemGeometry(const QModelIndex& index) = 0;
    virtual QRect visualRect(const QModelIndex& index) = 0;
    virtual QModelIndex mapFromSource(const QModelIndex& index) const;
    virtual QModelIndex mapToSource(const QModelIndex& index) const;
    virtual QMap<QString, QRect> namedRects() const { return m_namedRects; }
    virtual void loadImages() = 0;

    /** Where the pointer is in the view's viewport, as its last event there said; a view
     *  left by the pointer has none. */
    void setPointer(const QPoint& pos) { m_pointer = pos, m_pointerInside = true; }
    void clearPointer() { m_pointerInside = false; }
    bool pointerIn(const QRect& rect) const { return m_pointerInside && rect.contains(m_pointer); }

private:
    QMap<QString, QRect> m_namedRects;
    QPoint m_pointer;
    bool m_pointerInside = false;
};
