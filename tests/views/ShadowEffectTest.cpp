// The main widget's page shadow: Qt's drop shadow to the level, but blurred again only when
// the outline of what the page shows changes, not at every repaint.
#include "views/main/CachedShadowEffect.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A clear page with two opaque boxes on it, as the grid page with its thumbnails, in a dark
// window.
struct Page {
    QWidget window;
    QWidget* page = new QWidget(&window);
    QLabel* first = new QLabel(page);
    QLabel* second = new QLabel(page);

    explicit Page(int width = 420, int height = 300)
    {
        window.resize(width + 80, height + 80);
        window.setStyleSheet(QStringLiteral("background: rgb(32, 34, 40);"));
        page->setStyleSheet(QStringLiteral("background: transparent;"));
        page->setGeometry(40, 40, width, height);
        first->setGeometry(30, 30, 120, 120);
        second->setGeometry(200, 60, 150, 90);
        paint(first, QColor(200, 60, 60));
        paint(second, QColor(60, 160, 90));
    }
    static void paint(QLabel* box, const QColor& colour)
    {
        box->setStyleSheet(QStringLiteral("background: %1;").arg(colour.name()));
    }
    QImage shot() { return window.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
};

template <class Effect>
Effect* shadowed(Page& p)
{
    auto* effect = new Effect;
    effect->setOffset(0, 2);
    effect->setBlurRadius(26);
    p.page->setGraphicsEffect(effect);
    return effect;
}

bool clearlyApart(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 6;
}

int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

TEST(ShadowEffect, LooksLikeQtsDropShadow)
{
    for (const QSize& size : {QSize(420, 300), QSize(631, 451)}) {
        Page qt(size.width(), size.height());
        shadowed<QGraphicsDropShadowEffect>(qt);
        Page ours(size.width(), size.height());
        shadowed<CachedShadowEffect>(ours);
        const QImage want = qt.shot();
        const QImage got = ours.shot();
        // The shadow is there at all: below the first box the window is not as far off.
        const QPoint below = qt.first->mapTo(&qt.window, QPoint(60, 124));
        ASSERT_GT(largestDifference(want.copy(QRect(below, QSize(1, 1))), want.copy(5, 5, 1, 1)), 3);
        EXPECT_LE(largestDifference(want, got), 1) << size.width() << "x" << size.height();
    }
}

TEST(ShadowEffect, BlursAgainOnlyWhenTheOutlineChanges)
{
    Page p;
    CachedShadowEffect* shadow = shadowed<CachedShadowEffect>(p);
    p.shot();
    ASSERT_EQ(shadow->blurCount(), 1);

    // A box that changes its picture, as a thumbnail that refreshes: no new blur, new colour.
    Page::paint(p.first, QColor(70, 90, 200));
    const QImage recoloured = p.shot();
    EXPECT_EQ(shadow->blurCount(), 1);
    EXPECT_EQ(recoloured.pixelColor(p.first->mapTo(&p.window, QPoint(60, 60))), QColor(70, 90, 200));
    p.shot();
    EXPECT_EQ(shadow->blurCount(), 1);

    // A box that moves, and a page that grows, change the outline.
    p.second->move(220, 120);
    Page moved;
    Page::paint(moved.first, QColor(70, 90, 200));
    moved.second->move(220, 120);
    shadowed<QGraphicsDropShadowEffect>(moved);
    EXPECT_LE(largestDifference(p.shot(), moved.shot()), 1) << "the shadow stayed where the box was";
    EXPECT_EQ(shadow->blurCount(), 2);
    p.page->resize(p.page->width() + 10, p.page->height());
    p.shot();
    EXPECT_EQ(shadow->blurCount(), 3);
}

// The grid page: a viewport on the page cuts its thumbnails at its edges, and the page's
// shadow reaches past them. A change inside the viewport repaints only the viewport; the
// window must still show what a whole repaint draws.
struct GridPage : Page {
    QWidget* viewport = new QWidget(page);
    QLabel* cutBelow = new QLabel(viewport);
    QLabel* cutAbove = new QLabel(viewport);

    GridPage()
    {
        viewport->setStyleSheet(QStringLiteral("background: transparent;"));
        viewport->setGeometry(20, 10, 380, 200);
        // One box cut at the viewport's bottom edge, one at its top: a grid scrolled.
        cutBelow->setGeometry(30, 140, 120, 120);
        cutAbove->setGeometry(220, -60, 120, 120);
        paint(cutBelow, QColor(230, 230, 230));
        paint(cutAbove, QColor(230, 230, 230));
        first->hide();
        second->hide();
    }
    // A delete takes one box, a scroll moves the other out of sight.
    void change()
    {
        cutBelow->hide();
        cutAbove->move(220, -200);
    }
    QImage onScreen()
    {
        return window.windowHandle()->screen()->grabWindow(window.winId()).toImage().convertToFormat(
            QImage::Format_ARGB32);
    }
};

TEST(ShadowEffect, AChangeInsideAChildRepaintsTheShadowPastIt)
{
    GridPage p;
    shadowed<CachedShadowEffect>(p);
    p.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.window));
    // The shadow below the viewport's edge shows to begin with.
    const QPoint belowEdge = p.viewport->mapTo(&p.window, QPoint(90, 203));
    const QColor ground = p.onScreen().pixelColor(5, 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clearlyApart(p.onScreen().pixelColor(belowEdge), ground); }, 10000));

    GridPage after;
    after.change();
    shadowed<CachedShadowEffect>(after);
    const QImage want = after.shot();
    p.change();
    QImage shown;
    EXPECT_TRUE(QTest::qWaitFor([&] { return largestDifference(shown = p.onScreen(), want) <= 1; }, 10000))
        << "an old shadow stays past the viewport: " << largestDifference(shown, want) << " levels off; below its edge "
        << shown.pixelColor(belowEdge).name().toStdString() << " where a whole repaint draws "
        << want.pixelColor(belowEdge).name().toStdString();
}

}  // namespace
