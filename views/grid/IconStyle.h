#pragma once
// The photo grid's paint style: the square thumbnail centred in its cell and a white outline
// while the cell is selected, checked or under the mouse; a left double click on the
// thumbnail asks for the enhancement view.
#include "views/grid/DelegateStyleInterface.h"

#include <QList>

class IPhotoActions;

class IconStyle : public DelegateStyleInterface
{
    Q_OBJECT
public:
    /** The cells are as large as `actions` says (see gridItemSize). */
    explicit IconStyle(IPhotoActions& actions);

    /** The actions the cell size is asked of from now on; their owner re-binds them. */
    void setActions(IPhotoActions& actions) { m_actions = &actions; }

    void paintItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    QPixmap dragPixmap(const QModelIndexList& indexes) override;
    bool preparePaint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    bool queryFlag(int) override { return true; }
    void setView(QAbstractItemView* view) override { m_view = view; }
    QAbstractItemView* view() const override { return m_view; }
    bool mouseEvent(QPoint pos, QModelIndex index, QMouseEvent* event) override;
    bool helpEvent(QPoint pos, QModelIndex index, QHelpEvent* event) override;
    QSize sizeHint(const QModelIndex& index) override;
    QMap<QString, QRect> itemGeometry(const QModelIndex& index) override;
    QRect visualRect(const QModelIndex& index) override;
    void loadImages() override;

    /** The picture drawn for a photo whose thumbnail file cannot be read. */
    QPixmap fallbackThumbnail() const { return m_fallback; }

signals:
    void doubleclicked(QModelIndex index);
    void SqlOpenFile(QModelIndex index);

private:
    void drawThumbnail(const QModelIndex& index);
    void drawFrame(const QPen& pen);

    IPhotoActions* m_actions;
    QAbstractItemView* m_view = nullptr;
    QPainter* m_painter = nullptr;
    QMap<QString, QRect> m_geometry;
    QPixmap m_fallback;
    QList<QPixmap> m_openPathDown;
    QList<QPixmap> m_openPath;
};
