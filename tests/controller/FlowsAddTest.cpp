// Adding photos through the controller, with the real engine and no window.
#include "FlowsFixture.h"

#include <QMessageBox>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <time.h>

#include "gui/frame/SkinForTests.h"
#include "gui/views/KQMessageBox.h"

using namespace flows;

namespace {

// Shared ground for the tests that add real photos: each starts by resetting the one `Env`, so no
// photo, message or prepared answer should carry over from the test before. Tests that call static
// functions of `Controller` or `AddThread` directly use plain `TEST` and do without this set-up.
class FlowsAdd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FLOWS_NEED_DATA();
        Env::get().reset();
    }
    Controller* c() { return Env::get().controller(); }
    // A reference to the live list, so messages that arrive after the call are seen through it
    // too. It gathers over a whole test: a second add appends to what the first one left.
    std::vector<Controller::Message>& asked() { return Env::get().asked; }
};

TEST(FlowsAcceptSuffix, WholeSuffixOnlyAnyCase)
{
    const QStringList supported{"*.bmp", "*.jpg", "*.jpeg", "*.cr2", "*.heic"};
    struct Case { const char* path; bool accepted; };
    const Case cases[] = {
        {"/p/a.jpg", true}, {"/p/a.JPG", true}, {"/p/b.Cr2", true}, {"/p/c.heic", true},
        {"/p/a.pg", false},    // a piece of "jpg" is no suffix of ours
        {"/p/a.jp", false}, {"/p/README", false}, {"/p/a.tar.gz", false}, {"/p/a.jpg.txt", false},
    };
    // The accepted list is fresh for each case, so the path must be appended exactly when the call
    // returns true, and a refused path must leave the list empty.
    for (const Case& k : cases) {
        QStringList accepted;
        EXPECT_EQ(Controller::acceptSupportedFile(k.path, accepted, supported), k.accepted) << k.path;
        EXPECT_EQ(accepted.size(), k.accepted ? 1 : 0) << k.path;
    }
}

TEST(FlowsAddSizes, SizeTestAndScreenCopy)
{
    struct Case { int w, h; bool ok; };
    // Orientation does not matter: 600x800 passes like 800x600. Neither side may fall one pixel
    // short, and area does not count: 700x700 has more pixels than 800x600 and is still refused.
    for (const Case& k : {Case{800, 600, true}, Case{600, 800, true}, Case{1920, 1080, true}, Case{799, 600, false},
                          Case{800, 599, false}, Case{700, 700, false}, Case{600, 600, false}})
        EXPECT_EQ(AddThread::isLargeEnough(k.w, k.h), k.ok) << k.w << "x" << k.h;
    const QRect big(0, 0, 1920, 1040);
    // The copy keeps the photo's proportions: 836 x 3/4 = 627 for the 4:3 photo, 600 x 4/3 = 800
    // for the upright one, and 624 x 3/4 = 468 on the smaller screen.
    EXPECT_EQ(AddThread::screenCopySize(1000, 750, big, 1.0), QSize(836, 627));
    EXPECT_EQ(AddThread::screenCopySize(750, 1000, big, 1.0), QSize(600, 800));
    EXPECT_EQ(AddThread::screenCopySize(1000, 750, QRect(0, 0, 1366, 728), 1.0), QSize(624, 468));
    // A zero side must give an invalid size, not an empty one: `QSize::isValid()` is still true
    // for a width of 0.
    EXPECT_FALSE(AddThread::screenCopySize(0, 750, big, 1.0).isValid());
}

TEST_F(FlowsAdd, AcceptsPhotosRefusesBrokenAndSmallInOrder)
{
    const QStringList paths{data("nofaces/opencv_building.jpg"), data("faces/fr_obama.jpg"),
                            data("raw/boostgil_RAW_CANON_D30_SRGB.CRW"),
                            data("raw_metadata_only/exiftool_CanonRaw.cr2"), data("nofaces/skimage_chelsea.png")};
    ASSERT_TRUE(addAndWait(paths));

    const QVector<CTableItem*> items = c()->allItems();
    ASSERT_EQ(items.size(), 3);
    // Pointers are compared here: the list model must show the controller's own records, in the
    // same order.
    EXPECT_EQ(c()->listModel()->items(), items);
    // The third path given is also the third record, so accepted photos keep the order of the
    // list.
    EXPECT_EQ(items[2]->fileName(), "boostgil_RAW_CANON_D30_SRGB.CRW");
    for (CTableItem* item : items) {
        EXPECT_EQ(imageSize(item->thumbnailPath()), QSize(185, 185)) << item->fileName().toStdString();
        EXPECT_FALSE(item->thumbnailImage().isNull());
        const QSize copy = imageSize(item->imagePath());
        // The height test is needed because an empty or invalid size would pass the width limit
        // alone.
        EXPECT_TRUE(copy.height() > 0 && copy.width() <= 836) << item->fileName().toStdString();
        EXPECT_EQ(item->previewPath(), item->imagePath());
    }
    // The refused ones, reported in this order: the broken file by name, then the small one.
    ASSERT_EQ(asked().size(), 2u);
    EXPECT_EQ(asked()[0].title, "Error");
    EXPECT_EQ(asked()[0].text,
              "Failed to load, please make sure the photo is not damaged.\n\nexiftool_CanonRaw.cr2");
    EXPECT_EQ(asked()[1].text,
              "Norvale Lumaris does not support photos smaller than 800*600px, there are 1 photos that do not match");
}

// A HEIC photo only the engine reads, at 300 x 200: reported as too small, not as damaged.
TEST_F(FlowsAdd, SmallPhotoOnlyTheEngineReadsIsReportedAsSmall)
{
    ASSERT_TRUE(addAndWait({data("heic/exiv2_Stonehenge.heic")}));
    EXPECT_TRUE(c()->allItems().isEmpty());
    // An ASSERT, since the next line indexes the first message and must not run on an empty list.
    ASSERT_FALSE(asked().empty());
    EXPECT_EQ(asked()[0].text,
              "Norvale Lumaris does not support photos smaller than 800*600px, there are 1 photos that do not match");
}

TEST_F(FlowsAdd, SecondAddWhileRunningIsRefused)
{
    // The spy is connected before the add starts. `wait()` counts only signals that come during
    // the wait, so the test relies on SglAddDone arriving through the event loop and not from
    // inside `addPhotos`.
    QSignalSpy done(c(), &Controller::SglAddDone);
    ASSERT_EQ(c()->addPhotos({data("faces/fr_obama.jpg")}), 0);
    // The refused list is dropped, not queued: once the first add is done there is still one
    // record.
    EXPECT_EQ(c()->addPhotos({data("nofaces/opencv_building.jpg")}), -1);
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(c()->allItems().size(), 1);
}

TEST_F(FlowsAdd, FolderAddsItsSupportedFiles)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("sub"));
    QFile::copy(data("nofaces/opencv_building.jpg"), dir.filePath("a.jpg"));
    QFile::copy(data("faces/fr_obama.jpg"), dir.filePath("sub/b.JPG"));
    QFile notes(dir.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a photo");
    notes.close();

    ASSERT_TRUE(addAndWait({dir.path()}));
    ASSERT_EQ(c()->allItems().size(), 2);
    EXPECT_EQ(c()->allItems()[0]->fileName(), "a.jpg");
    EXPECT_EQ(c()->allItems()[1]->fileName(), "b.JPG");
    // The text file inside the folder is passed over without a message, unlike a broken photo.
    EXPECT_TRUE(asked().empty());
}

namespace {

// Writes an empty file (and its folders) below `root`.
void touch(const QTemporaryDir& root, const QString& relative)
{
    const QString path = root.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // An ASSERT in a helper returns from the helper only, so callers wrap it in
    // `ASSERT_NO_FATAL_FAILURE` to stop the test as well.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// CPU time of the calling thread alone, in milliseconds: work done by other threads and time spent
// waiting do not count. For example, 2 s and 500000 ns give 2000.5.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

}  // namespace

// The walk of a folder tree: every supported file at every depth, each folder's files sorted
// by path, given files where they were given; a stop ends it with what it had.
TEST(FlowsFolderWalk, EveryDepthSortedPerFolderFilesInPlace)
{
    QTemporaryDir tree;
    for (const char* f : {"b.jpg", "a/z.JPG", "a/c/d.png", "a/c/e/f.jpeg", "a/notes.txt", "b/readme", "B2/g.Jpg",
                          "a/c/e/raw.CR2", "x.jpg.txt"})
        ASSERT_NO_FATAL_FAILURE(touch(tree, f));
    QTemporaryDir other;
    ASSERT_NO_FATAL_FAILURE(touch(other, "k.jpg"));
    const QStringList supported{"*.jpg", "*.jpeg", "*.png", "*.cr2"};
    const QString loose = other.filePath("k.jpg");

    std::atomic<bool> run{true};
    const QStringList found = AddThread::collectPhotos({loose, tree.path(), other.path()}, supported, run);
    QStringList inTree;
    // Upper case sorts before lower case, so B2 comes ahead of a. The three files with other
    // suffixes are missing, x.jpg.txt among them.
    for (const char* f : {"B2/g.Jpg", "a/c/d.png", "a/c/e/f.jpeg", "a/c/e/raw.CR2", "a/z.JPG", "b.jpg"})
        inTree.append(tree.filePath(f));
    // The loose file is expected twice, once as given and once through its folder: the walk itself
    // does not remove duplicates.
    EXPECT_EQ(found, QStringList{loose} + inTree + QStringList{loose});

    // A folder's own files only (a drop's walk): none of its subfolders'.
    EXPECT_EQ(AddThread::collectPhotos({tree.path(), loose}, supported, run, FolderDepth::DirectFiles),
              (QStringList{tree.filePath("b.jpg"), loose}));

    // With the flag down before the start, not even the file given directly is returned.
    run = false;
    EXPECT_TRUE(AddThread::collectPhotos({loose, tree.path()}, supported, run).isEmpty());
}

// A large folder is walked by the add worker: the GUI thread's own CPU time in addPhotos is a
// small part of what one walk of the tree costs (on today's code it was the whole walk).
TEST_F(FlowsAdd, LargeFolderIsWalkedOffTheGuiThread)
{
    // 40 folders of 100 text files make 4000 entries that cost walking but add nothing; the one
    // photo brings the tree to 4001 files.
    QTemporaryDir tree;
    for (int d = 0; d < 40; ++d)
        for (int f = 0; f < 100; ++f)
            ASSERT_NO_FATAL_FAILURE(touch(tree, QStringLiteral("d%1/e/note%2.txt").arg(d).arg(f)));
    ASSERT_TRUE(QFile::copy(data("faces/fr_obama.jpg"), tree.filePath("d7/e/portrait.jpg")));
    const QStringList supported = c()->supportedFormats();
    std::atomic<bool> run{true};
    ASSERT_EQ(AddThread::collectPhotos({tree.path()}, supported, run).size(), 1);   // warms the caches

    double start = threadCpuMs();
    ASSERT_EQ(AddThread::collectPhotos({tree.path()}, supported, run).size(), 1);
    const double walkMs = threadCpuMs() - start;

    QSignalSpy done(c(), &Controller::SglAddDone);
    start = threadCpuMs();
    ASSERT_EQ(c()->addPhotos({tree.path()}), 0);
    // Taken before `done.wait()`, because the wait runs this thread's event loop and would add the
    // handling of the results to the figure.
    const double addMs = threadCpuMs() - start;
    ASSERT_TRUE(done.wait(60000));
    std::printf("[ walk ] one walk of 4001 files: %.2f ms of CPU; addPhotos on the GUI thread: %.2f ms\n", walkMs,
                addMs);
    // The limit is relative to a walk just measured on the same machine, so its speed matters
    // little: a walk of 20 ms allows `addPhotos` less than 5 ms.
    EXPECT_LT(addMs, walkMs / 4) << "the GUI thread walked the folder itself";
    ASSERT_EQ(c()->allItems().size(), 1);
    EXPECT_EQ(c()->allItems()[0]->fileName(), "portrait.jpg");
}

TEST_F(FlowsAdd, OneFileNameFromTwoFoldersKeepsTwoSetsOfPictures)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("one"));
    QDir().mkpath(dir.filePath("two"));
    QFile::copy(data("nofaces/opencv_building.jpg"), dir.filePath("one/IMG_0001.jpg"));
    QFile::copy(data("faces/fr_obama.jpg"), dir.filePath("two/IMG_0001.jpg"));
    ASSERT_TRUE(addAndWait({dir.filePath("one/IMG_0001.jpg"), dir.filePath("two/IMG_0001.jpg")}));

    const QVector<CTableItem*> items = c()->allItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_NE(items[0]->thumbnailPath(), items[1]->thumbnailPath());
    EXPECT_NE(items[0]->imagePath(), items[1]->imagePath());
    // Each keeps its own picture: a landscape and a portrait.
    const QSize a = imageSize(items[0]->imagePath());
    const QSize b = imageSize(items[1]->imagePath());
    EXPECT_GT(a.width(), a.height());
    EXPECT_LT(b.width(), b.height());
    // Different paths could still hold the same picture, so the contents are compared too.
    EXPECT_NE(fileHash(items[0]->thumbnailPath()), fileHash(items[1]->thumbnailPath()));
}

TEST_F(FlowsAdd, DuplicatesAreAskedAboutSkipKeepsReplaceRebuildsInPlace)
{
    const QString a = data("nofaces/opencv_building.jpg");
    const QString b = data("faces/fr_obama.jpg");
    // The skin the program ships, for the question's picture.
    ASSERT_TRUE(guitest::loadSkin());
    SkinManager::instance()->ChangePart(QStringLiteral("Message"));
    const QPixmap cleanUp = SkinManager::instance()->getPixmap(QStringLiteral("MsgCleanUp"));
    // Without this check two null pixmaps would compare equal below, and the picture test would
    // prove nothing.
    ASSERT_FALSE(cleanUp.isNull());
    ASSERT_TRUE(addAndWait({a, b, a}));   // the same path twice in one list
    ASSERT_EQ(c()->allItems().size(), 2);
    ASSERT_EQ(asked().size(), 1u);
    EXPECT_EQ(asked()[0].title, "Duplicate file");
    EXPECT_EQ(asked()[0].text, "There are 1 repeated pictures");
    // Compared as images because `QPixmap` has no comparison of its contents.
    EXPECT_EQ(asked()[0].picture.toImage(), cleanUp.toImage());
    EXPECT_EQ(asked()[0].acceptText, "Replace");
    EXPECT_EQ(asked()[0].rejectText, "Skip");   // the default answer here is Cancel: Skip

    const QVector<CTableItem*> before = c()->allItems();
    const QString replacedPath = before[1]->filePath();   // the replaced record is freed
    Env::get().answers = {QMessageBox::Ok};   // Replace
    ASSERT_TRUE(addAndWait({b}));
    const QVector<CTableItem*> after = c()->allItems();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0], before[0]);
    // Only the pointer value of `before[1]` is used here; the record behind it must not be read
    // any more.
    EXPECT_NE(after[1], before[1]);   // a fresh record at the same place
    EXPECT_EQ(after[1]->filePath(), replacedPath);
    EXPECT_EQ(c()->listModel()->items(), after);
}

// The box itself, as a person sees it: the picture stands above the title.
TEST_F(FlowsAdd, TheQuestionsPictureIsShownAboveItsTitle)
{
    ASSERT_TRUE(guitest::loadSkin());
    SkinManager::instance()->ChangePart(QStringLiteral("Message"));
    Controller::Message m;
    m.title = QStringLiteral("Duplicate file");
    m.text = QStringLiteral("There are 2 repeated pictures");
    m.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    m.picture = SkinManager::instance()->getPixmap(QStringLiteral("MsgCleanUp"));
    ASSERT_FALSE(m.picture.isNull());

    // The handler belongs to the environment all tests share, so it is put back after the
    // question. No ASSERT may stand in between, as its early return would leave the next tests
    // without a handler.
    const Controller::MessageHandler answering = c()->messageHandler();
    c()->setMessageHandler({});
    QSize shown;
    bool above = false;
    QElapsedTimer clock;
    clock.start();
    QTimer look;
    // `ask` returns only once the box is answered, so the box is examined from this timer, which
    // fires in the box's own event loop.
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::allWidgets()) {
            auto* box = qobject_cast<KQMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            if (auto* picture = box->findChild<QLabel*>(QStringLiteral("picture"))) {
                shown = picture->pixmap(Qt::ReturnByValue).size();
                // Both edges are mapped into the box's coordinates: the picture's bottom must not
                // lie below the title's top. A picture at y 20 with height 64 ends at 84, so the
                // title may start at 84 or lower down.
                above = picture->isVisible()
                        && picture->mapTo(box, QPoint(0, picture->height())).y()
                               <= box->titleLabel()->mapTo(box, QPoint(0, 0)).y();
            }
            // The click ends the question. The loop is left at once, since the widget list was
            // taken before the click and may now name widgets that are gone.
            box->firstButton()->click();
            return;
        }
        if (clock.elapsed() > 20000)   // no box came: end whatever waits
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
    });
    look.start(20);
    c()->ask(m);
    look.stop();
    c()->setMessageHandler(answering);
    // If no box or picture was found, `shown` is still an invalid size and this fails.
    EXPECT_EQ(shown, m.picture.size());
    EXPECT_TRUE(above);
}

TEST_F(FlowsAdd, DeleteSelectedRemovesExactlyTheSelection)
{
    ASSERT_TRUE(addAndWait({data("nofaces/opencv_building.jpg"), data("faces/fr_obama.jpg"),
                            data("faces/fr_two_people.jpg")}));
    QListView view;
    c()->setListView(&view);
    const QVector<CTableItem*> items = c()->allItems();
    // A record still checked from before a model reset must not go with the selection.
    items[0]->setCheckState(Qt::Checked);
    // Row 1 is selected while row 0 is merely checked, so removing by check mark would take the
    // wrong record.
    view.selectionModel()->select(c()->listModel()->index(1, 0), QItemSelectionModel::Select);
    c()->deleteSelected();
    EXPECT_EQ(c()->allItems(), (QVector<CTableItem*>{items[0], items[2]}));
    EXPECT_EQ(c()->listModel()->items(), c()->allItems());
    // The view lives on this test's stack, so the controller must let go of it before it is
    // destroyed.
    c()->setListView(nullptr);
}

}  // namespace
