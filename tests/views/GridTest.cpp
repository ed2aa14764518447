// The photo grid's style and delegate: cell rectangles, the outline, the fallback picture and
// which double clicks open a photo.
#include "ViewsTestSupport.h"

#include "views/grid/GridRecord.h"
#include "views/grid/GridThumbnail.h"
#include "views/grid/IconStyle.h"
#include "views/grid/ViewDelegate.h"

#include <QApplication>
#include <QCursor>
#include <QHoverEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

// A list view whose cells sit where the test says, so geometry does not hang on layout.
class FixedCellView : public QListView {
public:
    QRect cell;
    QRect visualRect(const QModelIndex& index) const override { return index.isValid() ? cell : QRect(); }
    QModelIndex indexAt(const QPoint& p) const override
    {
        return model() && cell.contains(p) ? model()->index(0, 0) : QModelIndex();
    }
};

struct GeometryCase {
    const char* name;
    QRect cell;
    QSize thumbnail;   // empty: no thumbnail file
    QRect itemRect;
    QRect image;
};

class GridGeometry : public ::testing::TestWithParam<GeometryCase> {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

TEST_P(GridGeometry, CellRectangles)
{
    const GeometryCase c = GetParam();
    QTemporaryDir dir;
    QStandardItemModel model(1, 1);
    if (!c.thumbnail.isEmpty())
        model.setData(model.index(0, 0),
                      viewtest::writePicture(dir, QStringLiteral("t.bmp"), c.thumbnail.width(),
                                             c.thumbnail.height(), Qt::darkCyan),
                      gridrecord::kThumbnailPathRole);
    FixedCellView view;
    view.cell = c.cell;
    view.setModel(&model);
    IconStyle style(noPhotoActions());
    style.setView(&view);
    const QMap<QString, QRect> g = style.itemGeometry(model.index(0, 0));
    EXPECT_EQ(g.value(QStringLiteral("ItemRect")), c.itemRect);
    EXPECT_EQ(g.value(QStringLiteral("Image")), c.image);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, GridGeometry,
    ::testing::Values(
        // Four columns at scale 1: the square thumbnail is wider than the cell; its picture
        // and click area stay inside the cell's outline.
        GeometryCase{"square", QRect(0, 0, 183, 185), QSize(185, 185), QRect(QPoint(1, 1), QPoint(181, 183)),
                     QRect(QPoint(1, 2), QPoint(181, 182))},
        // The cell and thumbnail sizes of scale 1.5 (277 each).
        GeometryCase{"square_150", QRect(0, 0, 277, 277), QSize(277, 277), QRect(QPoint(1, 1), QPoint(275, 275)),
                     QRect(QPoint(1, 2), QPoint(275, 274))},
        GeometryCase{"landscape", QRect(0, 0, 187, 187), QSize(185, 120), QRect(QPoint(1, 1), QPoint(185, 185)),
                     QRect(QPoint(2, 34), QPoint(185, 152))},
        GeometryCase{"portrait", QRect(200, 0, 187, 187), QSize(100, 180),
                     QRect(QPoint(201, 1), QPoint(385, 185)), QRect(QPoint(244, 2), QPoint(342, 184))}),
    [](const ::testing::TestParamInfo<GeometryCase>& i) { return std::string(i.param.name); });

class Grid : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }

    // One cell at (0, 0) of `side` pixels, its thumbnail a picture of that size and colour.
    void oneCell(int side, const QSize& thumbnail, QColor colour)
    {
        model.setData(model.index(0, 0),
                      viewtest::writePicture(dir, QStringLiteral("t.bmp"), thumbnail.width(), thumbnail.height(), colour),
                      gridrecord::kThumbnailPathRole);
        view.cell = QRect(0, 0, side, side);
        view.setModel(&model);
    }
    // The cell as the delegate paints it in `state`, on black.
    QImage paintCell(ViewDelegate& delegate, QStyle::State state = QStyle::State_None)
    {
        QImage out(view.cell.size(), QImage::Format_ARGB32);
        out.fill(Qt::black);
        QPainter painter(&out);
        QStyleOptionViewItem option;
        option.rect = view.cell;
        option.state = state;
        delegate.paint(&painter, option, model.index(0, 0));
        painter.end();
        return out;
    }
    // The white outline runs along the cell's top edge.
    static bool outlined(const QImage& cell) { return cell.pixelColor(cell.width() / 2, 1) == QColor(Qt::white); }

    QTemporaryDir dir;
    QStandardItemModel model{1, 1};
    FixedCellView view;
};

TEST_F(Grid, MissingThumbnailDrawsTheSkinPicture)
{
    view.cell = QRect(0, 0, 185, 185);
    view.setModel(&model);
    IconStyle style(noPhotoActions());
    style.setView(&view);
    const QSize fallback = style.fallbackThumbnail().size();
    ASSERT_FALSE(fallback.isEmpty());
    const QRect image = style.itemGeometry(model.index(0, 0)).value(QStringLiteral("Image"));
    EXPECT_NEAR(image.width(), qMin(fallback.width(), 183), 2);

    ViewDelegate delegate(&style, nullptr);
    delegate.setView(&view);
    const QImage out = paintCell(delegate);
    const QImage expected = style.fallbackThumbnail().toImage().scaled(image.size());
    EXPECT_EQ(out.pixelColor(image.center()).rgb(), expected.pixelColor(expected.rect().center()).rgb());
}

// Selected or checked cells get the white outline; others none until the mouse is there.
TEST_F(Grid, OutlineForSelectedAndChecked)
{
    oneCell(187, QSize(185, 185), Qt::darkBlue);
    IconStyle style(noPhotoActions());
    ViewDelegate delegate(&style, nullptr);
    delegate.setView(&view);
    QCursor::setPos(5000, 5000);   // the pointer is elsewhere

    auto outlinedWith = [&](QStyle::State state, int check) {
        model.setData(model.index(0, 0), check, Qt::CheckStateRole);
        return outlined(paintCell(delegate, state));
    };
    EXPECT_TRUE(outlinedWith(QStyle::State_Selected, 0));
    EXPECT_TRUE(outlinedWith(QStyle::State_None, 2));
    EXPECT_FALSE(outlinedWith(QStyle::State_None, 0));
}

TEST_F(Grid, OnlyALeftDoubleClickOnThePictureOpensIt)
{
    oneCell(187, QSize(185, 120), Qt::red);
    IconStyle style(noPhotoActions());
    style.setView(&view);
    QSignalSpy opened(&style, &IconStyle::doubleclicked);
    auto click = [&](QEvent::Type type, QPoint at, Qt::MouseButton button) {
        QMouseEvent e(type, at, button, button, Qt::NoModifier);
        EXPECT_FALSE(style.mouseEvent(at, model.index(0, 0), &e));
    };
    click(QEvent::MouseButtonDblClick, QPoint(10, 10), Qt::LeftButton);   // above the picture
    click(QEvent::MouseButtonDblClick, QPoint(90, 90), Qt::RightButton);
    click(QEvent::MouseButtonPress, QPoint(90, 90), Qt::LeftButton);
    EXPECT_EQ(opened.count(), 0);
    QMouseEvent none(QEvent::MouseButtonDblClick, QPoint(90, 90), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(style.mouseEvent(QPoint(90, 90), QModelIndex(), &none));
    click(QEvent::MouseButtonDblClick, QPoint(90, 90), Qt::LeftButton);
    EXPECT_EQ(opened.count(), 1);
}

// The viewport's events carry their own position; the global cursor mapped back through the
// window's position is wrong whenever Qt's idea of that position is stale (seen under openbox
// after the window was mapped), and then no click reached its cell.
TEST_F(Grid, ClicksAndHoverAnswerAtTheEventsOwnPosition)
{
    oneCell(187, QSize(185, 185), Qt::darkBlue);
    view.resize(400, 400);
    IconStyle style(noPhotoActions());
    ViewDelegate delegate(&style, nullptr);
    delegate.setView(&view);
    QSignalSpy opened(&style, &IconStyle::doubleclicked);
    QCursor::setPos(5000, 5000);   // the cursor says: nowhere near the grid

    auto doubleClick = [&](QPoint at) {
        QMouseEvent e(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &e);
    };
    doubleClick(QPoint(300, 300));   // beside the cell
    EXPECT_EQ(opened.count(), 0);
    doubleClick(QPoint(90, 90));
    EXPECT_EQ(opened.count(), 1);

    auto hover = [&](QPointF at, QPointF from) {
        QHoverEvent e(QEvent::HoverMove, at, from);
        QCoreApplication::sendEvent(view.viewport(), &e);
    };
    hover(QPointF(90, 90), QPointF(300, 300));
    EXPECT_TRUE(outlined(paintCell(delegate)));
    hover(QPointF(300, 300), QPointF(90, 90));
    EXPECT_FALSE(outlined(paintCell(delegate)));
    hover(QPointF(90, 90), QPointF(300, 300));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view.viewport(), &leave);
    EXPECT_FALSE(outlined(paintCell(delegate)));
}

}  // namespace

#include "views/CTableItem.h"
#include "views/TableModel.h"

namespace {

// With the photo list model the cell reads the record's own thumbnail and check state.
TEST_F(Grid, PhotoListRecordsDriveTheCell)
{
    QTemporaryDir dir;
    CTableItem record;
    record.setThumbnailPath(viewtest::writePicture(dir, QStringLiteral("t.bmp"), 185, 120, Qt::darkRed));
    TableModel model;
    ASSERT_TRUE(model.appendItem(&record));
    FixedCellView view;
    view.cell = QRect(0, 0, 187, 187);
    view.setModel(&model);
    IconStyle style(noPhotoActions());
    style.setView(&view);
    EXPECT_EQ(style.itemGeometry(model.index(0, 0, QModelIndex())).value(QStringLiteral("Image")),
              QRect(QPoint(2, 34), QPoint(185, 152)));
    record.setCheckState(2);
    EXPECT_EQ(gridrecord::checkState(model.index(0, 0, QModelIndex())), 2);
}

}  // namespace

namespace {

// A picture of three bands: red, then green in the centred square, then blue.
QImage bandedPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::green);
    const bool wide = w > h;
    const int margin = wide ? (w - h) / 2 : (h - w) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int along = wide ? x : y;
            if (along < margin)
                image.setPixelColor(x, y, Qt::red);
            else if (along >= margin + (wide ? h : w))
                image.setPixelColor(x, y, Qt::blue);
        }
    return image;
}

}  // namespace

TEST(GridThumbnail, TheCentredSquareAtTheSideOfTheScale)
{
    const struct {
        double scale;
        QSize picture;
        int side;
    } cases[] = {
        {1.0, QSize(1500, 1000), 185}, {1.5, QSize(1500, 1000), 277},
        {2.0, QSize(1500, 1000), 370}, {1.0, QSize(90, 151), 185},
    };
    for (const auto& c : cases) {
        viewtest::PinnedScale scale(c.scale);
        const QImage thumb = squareThumbnail(bandedPicture(c.picture.width(), c.picture.height()), thumbnailSide());
        ASSERT_EQ(thumb.size(), QSize(c.side, c.side)) << c.scale;
        // Only the centred square is kept: no band of either margin reaches the edges.
        for (const QPoint p : {QPoint(0, 0), QPoint(c.side - 1, c.side - 1), QPoint(c.side / 2, 0),
                               QPoint(0, c.side / 2), QPoint(c.side - 1, c.side / 2)})
            EXPECT_EQ(thumb.pixelColor(p), QColor(Qt::green)) << c.scale << " at " << p.x() << "," << p.y();
    }
    EXPECT_TRUE(squareThumbnail(QImage(), 185).isNull());
}
