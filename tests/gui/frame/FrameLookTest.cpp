// How frames and skinned buttons paint: a fixed one-pixel edge at any size, pages without
// a background of their own show the frame's colour, and a button with state images shows
// one glyph even when it has an icon too.
#include "gui/controls/CPushButton.h"
#include "gui/frame/CCommonFrame.h"
#include "gui/frame/SkinForTests.h"
#include "gui/frame/TitleBar.h"

#include <QImage>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using F = CAbstractFrame;

class FrameLookTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

// A main-style frame around a content that paints nothing (a transparent page).
std::unique_ptr<CCommonFrame> frameOfSize(const QSize& size)
{
    auto* content = new QWidget;
    content->resize(size);
    auto frame = std::make_unique<CCommonFrame>(content, nullptr,
                                                F::MainFrameHint | F::ResizableHint | F::CloseHint);
    frame->setProperty(STYLE_KEY, QStringLiteral("HOME_BACK"));
    frame->resize(size);
    return frame;
}

}  // namespace

TEST_F(FrameLookTest, EdgeStaysOnePixelAtEverySize)
{
    QColor page;
    for (const QSize size : {QSize(400, 300), QSize(1500, 1000)}) {
        auto frame = frameOfSize(size);
        const QImage img = frame->grab().toImage();
        ASSERT_EQ(img.size(), size);
        const int midY = size.height() / 2, midX = size.width() / 2;
        const QColor edge = frame->edgeColor();
        for (const QPoint p : {QPoint(0, midY), QPoint(size.width() - 1, midY), QPoint(midX, size.height() - 1)})
            EXPECT_EQ(img.pixelColor(p), edge) << size.width() << " at " << p.x() << "," << p.y();
        for (const QPoint p : {QPoint(1, midY), QPoint(2, midY), QPoint(size.width() - 2, midY),
                               QPoint(midX, size.height() - 2)})
            EXPECT_NE(img.pixelColor(p), edge) << size.width() << " at " << p.x() << "," << p.y();
        // The transparent page shows the frame's own colour, the same at every size.
        const QColor centre = img.pixelColor(midX, midY);
        if (page.isValid()) {
            EXPECT_EQ(centre, page);
        }
        page = centre;
        EXPECT_EQ(centre, QColor(0x1e, 0x22, 0x28));
    }
    auto frame = frameOfSize(QSize(900, 600));
    guitest::saveShot(frame.get(), QStringLiteral("frame_edge_900x600"));
}

// Each skin's shadow picture paints the frame: its outer ring is the one-pixel edge and its
// inside shows behind a page without a background of its own, in either skin.
TEST_F(FrameLookTest, TheSkinsShadowPictureIsTheEdgeAndTheBackground)
{
    SkinManager* skin = SkinManager::instance();
    for (int index : {1, 0}) {   // the default skin last, as the other tests expect it
        skin->ChangeSkin(index);
        const QImage shadow(skin->skinFolder() + QStringLiteral("SplashScreen/main_shadow.png"));
        ASSERT_FALSE(shadow.isNull()) << index;
        const QColor ring = shadow.pixelColor(0, shadow.height() / 2);
        const QColor inside = shadow.pixelColor(shadow.width() / 2, shadow.height() / 2);
        ASSERT_NE(ring, inside);
        auto frame = frameOfSize(QSize(700, 500));
        const QImage img = frame->grab().toImage();
        for (const QPoint p : {QPoint(0, 250), QPoint(699, 250), QPoint(350, 499), QPoint(0, 0)})
            EXPECT_EQ(img.pixelColor(p), ring) << index << " at " << p.x() << "," << p.y();
        for (const QPoint p : {QPoint(1, 250), QPoint(698, 250), QPoint(350, 498), QPoint(350, 250)})
            EXPECT_EQ(img.pixelColor(p), inside) << index << " at " << p.x() << "," << p.y();
        guitest::saveShot(frame.get(), QStringLiteral("frame_shadow_%1").arg(skin->styleNames().value(index)));
    }
}

TEST_F(FrameLookTest, MaximisedFrameHasNoEdge)
{
    auto frame = frameOfSize(QSize(600, 400));
    frame->ShowMaxRestore();
    const QImage img = frame->grab().toImage();
    EXPECT_NE(img.pixelColor(0, img.height() / 2), frame->edgeColor());
}

TEST_F(FrameLookTest, StateImageButtonShowsOneGlyphWithAnIcon)
{
    SkinManager::instance()->ChangePart(QStringLiteral("Common"));
    MyButton plain, withIcon;
    for (MyButton* b : {&plain, &withIcon}) {
        b->changeIcon(QStringLiteral("max"));
        b->setFixedSize(32, 28);
        ASSERT_FALSE(b->stateImages().isEmpty());
    }
    withIcon.setIcon(QIcon(QStringLiteral(":/Norvale/Resources/img/Zoom in.png")));
    ASSERT_FALSE(withIcon.icon().isNull());
    EXPECT_EQ(plain.grab().toImage(), withIcon.grab().toImage());

    // A button without state images still shows its icon.
    QPushButton iconOnly;
    iconOnly.setFixedSize(32, 28);
    const QImage bare = iconOnly.grab().toImage();
    iconOnly.setIcon(withIcon.icon());
    EXPECT_NE(iconOnly.grab().toImage(), bare);
}
