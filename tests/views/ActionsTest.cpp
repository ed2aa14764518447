// The views ask the actions they were handed, never others: the main widget and its grid
// those it was made with until it is bound to others, the enhancement view and the output
// choices theirs.
#include "ViewsTestSupport.h"

#include "config/MyConfig.h"
#include "views/dialogs/MyOutputSettingView.h"
#include "views/grid/IconStyle.h"
#include "views/vivanto/Vivanto.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QModelIndex>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

/** Notes each request that changes something; answers the questions from its fields. */
class RecordingActions final : public IPhotoActions
{
public:
    // The names of the noted requests, in the order they came; arguments are not kept.
    QStringList calls;
    QSize size;
    int selected = 0;

    // Questions like this one are answered without a note, so a widget may ask as often as it
    // likes without changing the list a test compares.
    QSize itemSize() override { return size; }
    QVector<CTableItem*> allItems() const override { return {}; }
    QVector<CTableItem*> selectedItems() const override { return {}; }
    CTableItem* currentItem() const override { return nullptr; }
    int selectedCount() const override { return selected; }
    bool isAdding() const override { return false; }
    QStringList supportedFormats() const override { return {}; }
    int addPhotos(const QStringList&) override { return note("addPhotos", -1); }
    int addDroppedPhotos(const QStringList&) override { return note("addDroppedPhotos", -1); }
    void deleteSelected() override { note("deleteSelected"); }
    void deleteAll() override { note("deleteAll"); }
    void SltShowVivanto(const QModelIndex&) override { note("SltShowVivanto"); }
    void checkNewVersionAtStart() override { note("checkNewVersionAtStart"); }
    void SltLensCorrectBtn(bool) override { note("SltLensCorrectBtn"); }
    void SltFaceEnhanceBtn(bool) override { note("SltFaceEnhanceBtn"); }
    void SltEyesEnhanceBtn(bool) override { note("SltEyesEnhanceBtn"); }
    void setSliderValue(int, int) override { note("setSliderValue"); }
    void raisePreviewFrame() override { note("raisePreviewFrame"); }
    void updateLensCorrectAction() override { note("updateLensCorrectAction"); }
    void showOutputSettingView(QWidget*) override { note("showOutputSettingView"); }
    QString outputPath() const override { return QString(); }
    qint64 totalSourceSize() const override { return 0; }
    void exportAll() override { note("exportAll"); }
    void exportSelected(int) override { note("exportSelected"); }
    void closePreviewFrame(bool) override { note("closePreviewFrame"); }

private:
    // Returns the answer it is given, so that an override with a result can note the call and
    // reply in one expression.
    int note(const char* name, int answer = 0)
    {
        calls << QString::fromLatin1(name);
        return answer;
    }
};

class HandedActions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(guitest::loadSkin()); }
};

void pressDelete(QWidget& w)
{
    // sendEvent hands the key straight to the widget and returns when it has been handled, so the
    // widget needs neither to be shown nor to have the focus.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&w, &del);
}

// One row: the selection count the actions report, the step taken on the widget, and the complete
// list of requests it must lead to.
struct MainCase {
    const char* name;
    int selected;
    std::function<void(PhotoInfoWidget&)> act;
    QStringList calls;
};

TEST_F(HandedActions, TheMainWidgetAsksTheActionsItWasMadeWith)
{
    // The two SltDeleteSelect rows differ just in the count: 0 leads to deleteAll, 2 to
    // deleteSelected. The Delete key asks for deleteSelected even when the count is 0. Both export
    // rows end at the output settings, with no export requested yet.
    const QList<MainCase> cases = {
        {"deleteKey", 0, [](PhotoInfoWidget& w) { pressDelete(w); }, {"deleteSelected"}},
        {"deleteNoneSelected", 0, [](PhotoInfoWidget& w) { w.SltDeleteSelect(); }, {"deleteAll"}},
        {"deleteSomeSelected", 2, [](PhotoInfoWidget& w) { w.SltDeleteSelect(); }, {"deleteSelected"}},
        {"openExample", 0, [](PhotoInfoWidget& w) { w.SltOpenExample(); }, {"SltShowVivanto"}},
        {"output", 0, [](PhotoInfoWidget& w) { w.SltOutputAll(); }, {"showOutputSettingView"}},
        {"exportSelected", 0, [](PhotoInfoWidget& w) { w.SltExportSelected(); }, {"showOutputSettingView"}},
        {"newVersion", 0, [](PhotoInfoWidget& w) { w.checkNewVersion(); }, {"checkNewVersionAtStart"}},
    };
    for (const MainCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the widget, so it is destroyed after it; the widget refers to this very
        // object, as the address check shows.
        RecordingActions actions;
        actions.selected = c.selected;
        PhotoInfoWidget w(actions);
        EXPECT_EQ(&w.actions(), &actions);
        c.act(w);
        // The whole list is compared, so an extra request fails the case too, even one made while
        // the widget was being built.
        EXPECT_EQ(actions.calls, c.calls);
    }
}

TEST_F(HandedActions, TheMainWidgetAndItsGridFollowTheActionsTheyAreBoundTo)
{
    // The two sets report different sizes, so the size hint alone tells which of them the grid is
    // asking.
    RecordingActions first;
    first.size = QSize(111, 77);
    RecordingActions second;
    second.size = QSize(222, 99);
    PhotoInfoWidget w(first);
    ASSERT_TRUE(w.iconStyle());
    EXPECT_EQ(w.iconStyle()->sizeHint(QModelIndex()), first.size);

    w.setActions(second);
    EXPECT_EQ(&w.actions(), &second);
    // The grid must follow without being rebuilt: the same widget now gives 222 by 99 where it
    // gave 111 by 77.
    EXPECT_EQ(w.iconStyle()->sizeHint(QModelIndex()), second.size);
    pressDelete(w);
    EXPECT_EQ(second.calls, QStringList{"deleteSelected"});
    // The first set must have heard nothing at all, neither while the widget was built on it nor
    // after the change.
    EXPECT_TRUE(first.calls.isEmpty()) << first.calls.join(' ').toStdString();

    // Bound to the set that does nothing, the grid keeps the size the widget noted.
    w.setActions(noPhotoActions());
    EXPECT_EQ(w.iconStyle()->sizeHint(QModelIndex()), w.itemSize());
    pressDelete(w);
    // The second key press went to the set that does nothing, so this list still holds its one
    // entry from before.
    EXPECT_EQ(second.calls, QStringList{"deleteSelected"});
}

TEST_F(HandedActions, AGridStyleOnItsOwnAsksItsActionsForTheCellSize)
{
    RecordingActions actions;
    actions.size = QSize(140, 90);
    // Here no main widget stands behind the style, so the size can come from nowhere but the
    // actions.
    IconStyle style(actions);
    EXPECT_EQ(style.sizeHint(QModelIndex()), QSize(140, 90));
}

// Like MainCase, but without a selection count, which none of these steps sets.
struct ViewCase {
    const char* name;
    std::function<void(Vivanto&)> act;
    QStringList calls;
};

TEST_F(HandedActions, TheEnhancementViewAsksTheActionsItWasMadeWith)
{
    // Two of the view's slots and the actions they reach have different names: SltEyesEnlargeBtn
    // leads to SltEyesEnhanceBtn, and SltSliderChange to setSliderValue. The slider row shows that
    // the request arrives, not that 40 and 70 do, since the recorder drops arguments.
    const QList<ViewCase> cases = {
        {"lens", [](Vivanto& v) { v.SltLensCorrectBtn(true); }, {"SltLensCorrectBtn"}},
        {"face", [](Vivanto& v) { v.SltFaceEnhanceBtn(true); }, {"SltFaceEnhanceBtn"}},
        {"eyes", [](Vivanto& v) { v.SltEyesEnlargeBtn(true); }, {"SltEyesEnhanceBtn"}},
        {"output", [](Vivanto& v) { v.SltOutputButton(); }, {"showOutputSettingView"}},
        {"slider", [](Vivanto& v) { v.SltSliderChange(40, 70); }, {"setSliderValue"}},
        {"close",
         [](Vivanto& v) {
             // The close event is sent directly, so the view's handler runs although the view was
             // never shown.
             QCloseEvent close;
             QApplication::sendEvent(&v, &close);
         },
         {"updateLensCorrectAction"}},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingActions actions;
        Vivanto v(actions);
        c.act(v);
        EXPECT_EQ(actions.calls, c.calls);
    }
}

TEST_F(HandedActions, TheOutputChoicesExportThroughTheActionsTheyWereMadeWith)
{
    // Settings of their own, as the output view's other tests have.
    QTemporaryDir home;
    // This check comes before the environment and the global are touched, so leaving the test here
    // leaves nothing to undo.
    ASSERT_TRUE(home.isValid());
    // The variable has to point at the temporary folder before MyConfig is made, or the settings
    // would not be the test's own.
    qputenv("APPDATA", home.path().toUtf8());
    auto config = std::make_unique<MyConfig>();
    // The global is a plain pointer to an object that the unique_ptr owns, so it has to be cleared
    // by hand at the end.
    g_config = config.get();
    // Mode 0 exports all photos, mode 1 the selected ones. In both the preview is closed first,
    // and the comparison of the lists checks that order as well.
    const QList<QPair<int, QStringList>> cases = {
        {0, {"closePreviewFrame", "exportAll"}},
        {1, {"closePreviewFrame", "exportSelected"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        RecordingActions actions;
        MyOutputSettingView view(actions);
        view.setExportMode(c.first);
        view.SltExportPhoto();
        EXPECT_EQ(actions.calls, c.second);
    }
    // The global is cleared before the object behind it is destroyed, so it does not dangle in
    // later tests. The temporary folder goes last, when the function ends, after the settings that
    // used it.
    g_config = nullptr;
    config.reset();
    qunsetenv("APPDATA");
}

}  // namespace
