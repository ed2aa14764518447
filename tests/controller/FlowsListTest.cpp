// The photo list the flows share: records and the grid's model following the selection.
#include <gtest/gtest.h>

#include <QImage>
#include <QListView>
#include <QTemporaryDir>

#include <memory>

#include "views/CTableItem.h"
#include "views/TableModel.h"

namespace {

// Drives TableModel and CTableItem directly, with no controller or engine. List owns the records
// and also gives their raw pointers in the same order, so the tests compare model rows with
// records by address. The selection tests attach a QListView, calling setModel before setView
// because setModel gives the view a new selection model. From then on, selecting or deselecting a
// row shows up as a check state in its record.
struct List {
    std::vector<std::unique_ptr<CTableItem>> owned;
    QVector<CTableItem*> items;
    // The raw pointers stay valid while owned grows, since a reallocation moves the unique_ptrs
    // and not the records. With n = 2 the paths are /p/0.jpg and /p/1.jpg.
    explicit List(int n)
    {
        for (int i = 0; i < n; ++i) {
            owned.push_back(std::make_unique<CTableItem>());
            owned.back()->setFilePath(QString("/p/%1.jpg").arg(i));
            items.append(owned.back().get());
        }
    }
};

TEST(FlowsList, NewRecordDefaultsAndThumbnailLoading)
{
    CTableItem item;
    EXPECT_EQ(item.aiValue(), 10);
    EXPECT_EQ(item.sliderPos(), 1000);
    EXPECT_EQ(item.checkState(), 0);
    EXPECT_TRUE(item.thumbnail().isNull());
    EXPECT_TRUE(item.filePath().isEmpty() && item.imagePath().isEmpty() && item.previewPath().isEmpty());

    QTemporaryDir dir;
    item.setThumbnailPath(dir.filePath("missing.bmp"));
    EXPECT_EQ(item.thumbnailPath(), dir.filePath("missing.bmp"));
    EXPECT_TRUE(item.thumbnail().isNull());

    // Unequal sides would reveal a swapped or rescaled size.
    QImage image(12, 7, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath("t.bmp")));
    item.setThumbnailPath(dir.filePath("t.bmp"));
    EXPECT_EQ(item.thumbnail().size(), QSize(12, 7));
}

TEST(FlowsList, IndexesAndRoles)
{
    TableModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.index(0, 0).isValid());
    model.removeCheckedItems();   // nothing to do on an empty model

    List list(2);
    EXPECT_FALSE(model.appendItem(nullptr));
    for (CTableItem* item : list.items)
        EXPECT_TRUE(model.appendItem(item));
    CTableItem top;
    // The true flag puts top at row 0 and shifts list.items[0] to row 1, the row idx uses below.
    EXPECT_TRUE(model.appendItem(&top, true));
    EXPECT_EQ(model.items().first(), &top);

    EXPECT_FALSE(model.index(0, 1).isValid());
    EXPECT_FALSE(model.index(0, 0, model.index(1, 0)).isValid());
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    const QModelIndex idx = model.index(1, 0);
    EXPECT_EQ(idx.internalPointer(), list.items[0]);
    EXPECT_FALSE(model.data(idx, Qt::DisplayRole).isValid());
    // 0x39 is 1 + 8 + 16 + 32: selectable, drop enabled, user checkable and enabled.
    EXPECT_EQ(model.flags(idx), Qt::ItemFlags(0x39));

    // PartiallyChecked is 1, yet the record ends at 2, the value of Qt::Checked.
    EXPECT_TRUE(model.setData(idx, int(Qt::PartiallyChecked), Qt::CheckStateRole));
    EXPECT_EQ(list.items[0]->checkState(), 2);
    EXPECT_TRUE(model.setData(idx, 0, Qt::CheckStateRole));
    EXPECT_EQ(list.items[0]->checkState(), 0);
    // The record is at 0 here, so a write that ignored the role would show as 2.
    EXPECT_FALSE(model.setData(idx, 2, Qt::EditRole));
    EXPECT_EQ(list.items[0]->checkState(), 0);
}

TEST(FlowsList, CheckStateFollowsSelectionAndCheckedRowsGo)
{
    List list(5);
    TableModel model;
    QListView view;
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setModel(&model);
    model.setView(&view);
    model.setItems(list.items);

    QItemSelectionModel* sel = view.selectionModel();
    // The Select flag adds to the current selection, so rows 0, 2 and 3 end up selected together.
    for (int row : {0, 2, 3})
        sel->select(model.index(row, 0), QItemSelectionModel::Select);
    EXPECT_EQ(list.items[2]->checkState(), 2);
    sel->select(model.index(2, 0), QItemSelectionModel::Deselect);
    EXPECT_EQ(list.items[2]->checkState(), 0);
    sel->select(model.index(2, 0), QItemSelectionModel::Select);

    // Rows 2 and 3 are neighbours, so a removal that stepped past the row moving up would leave
    // record 3 behind.
    model.removeCheckedItems();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.items(), (QVector<CTableItem*>{list.items[1], list.items[4]}));
}

// Check state is held by the record and can outlast the selection: record 1 stays at 2 with
// nothing selected.
TEST(FlowsList, ResetKeepsCheckStateAndRemoveItemsGoesBySelectionGiven)
{
    List list(3);
    TableModel model;
    QListView view;
    view.setModel(&model);
    model.setView(&view);
    model.setItems(list.items);
    view.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select);
    model.setItems(list.items);   // a reset clears the selection without telling
    EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(list.items[1]->checkState(), 2);

    // Removing named records leaves a stale checked record in place.
    model.removeItems({list.items[0]});
    EXPECT_EQ(model.items(), (QVector<CTableItem*>{list.items[1], list.items[2]}));
}

}  // namespace
