// A new user's first steps through the controller, without a window: the example photo, and
// a list that cannot change while it is being exported.
#include "FlowsFixture.h"

#include <QMessageBox>

#include "controller/WorkFolders.h"

using namespace flows;

namespace {

class FlowsFirstSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FLOWS_NEED_DATA();
        Env::get().reset();
    }
    void TearDown() override { setProgramFolder(QString()); }
    Controller* c() { return Env::get().controller(); }
};

}  // namespace

// Without Skin/example.jpg the example button says so and starts nothing; with it, the
// example is previewed.
TEST_F(FlowsFirstSteps, ExamplePhotoOpensOrIsReportedMissing)
{
    QTemporaryDir program;
    ASSERT_TRUE(QDir().mkpath(program.filePath("Skin")));
    setProgramFolder(program.path() + "/");
    QSignalSpy previews(c(), &Controller::SglPreviewDone);
    c()->SltShowVivanto(QModelIndex());
    ASSERT_EQ(Env::get().asked.size(), 1u) << "a missing example photo passes in silence";
    EXPECT_TRUE(Env::get().asked[0].text.startsWith("The example photo is missing:"));
    EXPECT_TRUE(Env::get().asked[0].text.contains(QDir::toNativeSeparators(program.filePath("Skin/example.jpg"))));
    EXPECT_EQ(c()->threadList()->count(), 0);

    // The example the build ships, in place.
    ASSERT_TRUE(QFile::copy(QStringLiteral(LUMARIS_PROGRAM_DIR "/Skin/example.jpg"), program.filePath("Skin/example.jpg")))
        << "the build ships no example photo";
    Env::get().asked.clear();
    c()->SltShowVivanto(QModelIndex());
    ASSERT_TRUE(previews.wait(120000)) << "the example is not previewed";
    EXPECT_FALSE(QImage(previews.takeLast().at(0).toString()).isNull());
    EXPECT_TRUE(Env::get().asked.empty());
    c()->stopPreview();
}

// While an export runs, deleting (all or the selection) and adding leave the list alone.
TEST_F(FlowsFirstSteps, ListStaysWhileItIsExported)
{
    QTemporaryDir out;
    g_config->setOutputPath(out.path());
    g_config->setResizeType("Original");
    ASSERT_TRUE(addAndWait({data("raw/boostgil_RAW_CANON_D30_SRGB.CRW"), data("nofaces/opencv_building.jpg")}));
    ASSERT_EQ(c()->allItems().size(), 2);
    QSignalSpy done(c(), &Controller::SglExportDone);
    c()->exportAll();
    ASSERT_TRUE(c()->isExporting());
    c()->deleteAll();
    c()->deleteSelected();
    EXPECT_EQ(c()->addPhotos({data("faces/fr_obama.jpg")}), -1);
    EXPECT_EQ(c()->allItems().size(), 2);
    ASSERT_TRUE(done.wait(240000));
    EXPECT_EQ(done.takeFirst().at(0).toStringList().size(), 2);
    // Afterwards the list is the user's again.
    c()->deleteAll();
    EXPECT_TRUE(c()->allItems().isEmpty());
}
