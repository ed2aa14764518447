// The flows bound to the real main widget and enhancement view, offscreen.
#include "FlowsFixture.h"

#include <QPushButton>
#include <QTimer>

#include "views/dialogs/MyOutputSettingView.h"
#include "views/main/PhotoInfoWidget.h"
#include "views/vivanto/Vivanto.h"

using namespace flows;

namespace {

TEST(FlowsWindow, OutputFromTheEnhancementViewExportsThePhotoOnShowOnly)
{
    FLOWS_NEED_DATA();
    Env::get().reset();
    Controller* c = Env::get().controller();
    QTemporaryDir out;
    g_config->setOutputPath(out.path());
    g_config->setFormat("JPEG");
    g_config->setResizeType("Original");
    g_config->setDetailedType("None");

    auto widget = std::make_unique<PhotoInfoWidget>();
    c->setMainWidget(widget.get());
    ASSERT_TRUE(addAndWait({data("nofaces/opencv_building.jpg"), data("faces/fr_obama.jpg")}));
    QAbstractItemModel* model = widget->listView()->model();
    ASSERT_EQ(model->rowCount(), 2);

    // The grid has the second photo selected while the first is opened.
    widget->listView()->selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select);
    QSignalSpy preview(c, &Controller::SglPreviewDone);
    c->SltShowVivanto(model->index(0, 0));
    auto* view = qobject_cast<Vivanto*>(c->previewWidget());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isBusy());   // the loading mask while the job runs
    ASSERT_TRUE(preview.wait(120000));
    EXPECT_FALSE(preview.at(0).at(0).toString().isEmpty());
    EXPECT_FALSE(view->isBusy());   // the mask is gone once the after picture shows
    // The panes' scaled copies lie in the temporary picture folder, which exit empties.
    EXPECT_TRUE(QFileInfo(picFolder() + "left.bmp").isFile());
    EXPECT_TRUE(QFileInfo(picFolder() + "right.bmp").isFile());
    EXPECT_FALSE(QFileInfo::exists(g_config->userDataDir() + "Pic"));

    QSignalSpy exported(c, &Controller::SglExportDone);
    QTimer::singleShot(300, c, [c] {   // the user presses the output dialog's export button
        if (MyOutputSettingView* output = c->outputSettingView())
            output->ExportBtn->click();
    });
    c->showOutputSettingView(view);   // returns when the dialog has closed
    EXPECT_FALSE(c->outputSettingView()->isVisible());
    ASSERT_TRUE(exported.wait(120000));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"opencv_building.jpg"});

    c->setMainWidget(nullptr);
}

}  // namespace
