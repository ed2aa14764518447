// The frame's geometry without a window: where it opens, its size around the content, its
// edge ring and a resize by hand.
#include "gui/frame/FrameGeometry.h"

#include <QWidget>
#include <gtest/gtest.h>

TEST(FrameGeometry, CentresOnItsAreaWithTheOddPixelRightAndBelow)
{
    const struct {
        QPoint origin;
        QSize area, size;
        QPoint topLeft;
    } cases[] = {
        {{0, 0}, {1920, 1080}, {1000, 700}, {460, 190}},
        {{100, 50}, {801, 601}, {400, 300}, {300, 200}},   // the spare odd pixel: right, below
        {{-1920, 0}, {1920, 1080}, {920, 600}, {-1420, 240}},   // a screen left of the first
        {{10, 10}, {300, 200}, {500, 400}, {-90, -90}},   // larger than its parent: it overhangs
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameCentredTopLeft(c.origin, c.area, c.size), c.topLeft)
            << c.origin.x() << "," << c.origin.y() << " " << c.size.width() << "x" << c.size.height();
}

TEST(FrameGeometry, AFrameStaysOnTheRoomOfItsScreen)
{
    const QRect room(0, 0, 2880, 1572);   // a 2880 x 1620 screen with a panel of 48 below
    const struct {
        QRect frame;
        QPoint topLeft;
    } cases[] = {
        {{719, 260, 1442, 1052}, {719, 260}},   // inside: where it was
        {{359, 21, 2162, 1578}, {359, 0}},      // higher than the room: at its top
        {{719, 560, 1442, 1052}, {719, 520}},   // over the panel: up as far as it takes
        {{-40, -10, 500, 400}, {0, 0}},
        {{2600, 1400, 500, 400}, {2380, 1172}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameInside(c.frame, room), c.topLeft) << c.frame.x() << "," << c.frame.y();
    EXPECT_EQ(frameInside(QRect(5, 5, 10, 10), QRect()), QPoint(5, 5));   // no screen known
}

TEST(FrameGeometry, OuterSizeAddsTheEdgeRingAndTheTitleBar)
{
    EXPECT_EQ(frameEdgeMargins(false), QMargins(1, 1, 1, 1));
    EXPECT_EQ(frameEdgeMargins(true), QMargins(0, 0, 0, 0));
    const struct {
        QSize content;
        QMargins margins;
        int title;
        QSize outer;
    } cases[] = {
        {{920, 600}, frameEdgeMargins(false), 40, {922, 642}},
        {{920, 600}, frameEdgeMargins(true), 40, {920, 640}},
        {{496, 275}, frameEdgeMargins(false), 0, {498, 277}},   // title bar hidden
        {{0, 0}, frameEdgeMargins(false), 60, {2, 62}},        // what a content gives up
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameOuterSize(c.content, c.margins, c.title), c.outer) << c.title;
}

TEST(FrameResizeGeometry, MovesTheGrabbedEdgesWithinTheLimits)
{
    const QRect start(100, 100, 300, 200);
    const QSize min(120, 80), max(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    EXPECT_EQ(frameResizeGeometry(start, Qt::RightEdge | Qt::BottomEdge, {50, 30}, min, max),
              QRect(100, 100, 350, 230));
    EXPECT_EQ(frameResizeGeometry(start, Qt::LeftEdge | Qt::TopEdge, {-20, -10}, min, max),
              QRect(80, 90, 320, 210));
    // Shrinking past the minimum stops at it, the opposite edge stays put.
    EXPECT_EQ(frameResizeGeometry(start, Qt::Edges(Qt::LeftEdge), {250, 0}, min, max),
              QRect(280, 100, 120, 200));
    EXPECT_EQ(frameResizeGeometry(start, Qt::Edges(Qt::TopEdge), {0, 500}, min, max),
              QRect(100, 220, 300, 80));
    EXPECT_EQ(frameResizeGeometry(start, Qt::Edges(Qt::RightEdge), {0, 40}, min, max),
              QRect(100, 100, 300, 200));
}
