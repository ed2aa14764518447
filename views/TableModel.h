#pragma once
// The photo grid's model: a flat list of shared records, one column. A record's check
// state follows the grid's selection; the model never deletes records.
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelection>
#include <QPointer>
#include <QVector>

class CTableItem;

class TableModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TableModel(QObject* parent = nullptr);
    ~TableModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /** Follows the selection of `view`, whose model this already is. */
    void setView(QAbstractItemView* view);
    QAbstractItemView* view() const { return m_view; }

    void setItems(const QVector<CTableItem*>& items);
    QVector<CTableItem*> items() const { return m_items; }
    bool appendItem(CTableItem* item, bool atTop = false);
    /** Removes every row whose record is checked. */
    void removeCheckedItems();
    /** Removes the rows of exactly these records, whatever their check state. */
    void removeItems(const QVector<CTableItem*>& items);
    QModelIndex sourceIndex(const QModelIndex& index) const;
    /** Repaints the row of the record (its thumbnail changed). */
    void refreshItem(CTableItem* item);

public slots:
    void UpdateSelectionSlot(const QItemSelection& selected, const QItemSelection& deselected);

private:
    void connectSelection();
    CTableItem* itemOf(const QModelIndex& index) const;

    QVector<CTableItem*> m_items;
    QPointer<QAbstractItemView> m_view;
};
