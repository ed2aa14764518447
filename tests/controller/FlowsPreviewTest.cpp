// The preview of a real photo: before and after pictures, the strength slider and a photo
// the engine cannot open, without a window.
#include "FlowsFixture.h"

#include <QMessageBox>
#include <QTest>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "controller/EngineCalls.h"
#include "controller/OriginalPictureCall.h"
#include "controller/PreviewImageFiles.h"
#include "controller/ThreadList.h"

using namespace flows;

namespace {

// A test's hold on the engine's before-picture call: what entered it, the stops that reached
// it, and whether it may go on.
struct BeforePictureGate {
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0, stops = 0;
    bool open = false;

    void letGo()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

// Whatever the verdict, the held call is let go and ends before the next test.
struct LetGoAtTheEnd {
    std::shared_ptr<BeforePictureGate> gate;
    ~LetGoAtTheEnd()
    {
        gate->letGo();
        EXPECT_TRUE(OriginalPictureCall::waitForAll(60000));
        OriginalPictureCall::setEngine(nullptr);
        EngineCalls::instance().setEngineStop(nullptr);
    }
};

class FlowsPreview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FLOWS_NEED_DATA();
        Env::get().reset();
    }
    Controller* c() { return Env::get().controller(); }

    /** Adds one photo and previews it; the after picture, or empty text. */
    QString previewOf(CTableItem* item, int timeoutMs = 120000)
    {
        QSignalSpy done(c(), &Controller::SglPreviewDone);
        c()->setCurrentItem(item);
        c()->startPreview(0);
        if (!done.wait(timeoutMs))
            return "timeout";
        return done.takeLast().at(0).toString();
    }
};

TEST_F(FlowsPreview, WritesBeforeAndAfterAtTheWorkingImageHeightAndFollowsTheStrength)
{
    ASSERT_TRUE(addAndWait({data("faces/fr_obama.jpg")}));
    CTableItem* item = c()->allItems().value(0);
    ASSERT_TRUE(item);
    const QSize working = imageSize(item->imagePath());
    const QByteArray thumbBefore = fileHash(item->thumbnailPath());
    // A paint that opened the thumbnail while the preview replaces it reads the old picture
    // whole: the new one is a new file put in its place, never the old one rewritten.
    QFile reader(item->thumbnailPath());
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    const QString right = previewOf(item);
    ASSERT_FALSE(right.isEmpty());
    ASSERT_NE(right, "timeout");
    // The before picture is the photo's own copy; both are at the working image's height
    // with the photo's own aspect (910 x 1137).
    EXPECT_NE(item->previewPath(), item->imagePath());
    const QSize before = imageSize(item->previewPath());
    EXPECT_EQ(before.height(), working.height());
    EXPECT_EQ(before.width(), int(float(working.height()) * (910.0f / 1137.0f)));
    EXPECT_EQ(imageSize(right), before);
    EXPECT_NE(fileHash(right), fileHash(item->previewPath()));
    // The list thumbnail now shows the enhanced picture.
    EXPECT_NE(fileHash(item->thumbnailPath()), thumbBefore);
    EXPECT_EQ(imageSize(item->thumbnailPath()), QSize(185, 185));
    EXPECT_EQ(QCryptographicHash::hash(reader.readAll(), QCryptographicHash::Sha1), thumbBefore);

    // Strength 0 and 10 come from the engine's steps, written over the after picture.
    QSignalSpy again(c(), &Controller::SglPreviewDone);
    c()->setSliderValue(0, 0);
    ASSERT_EQ(again.size(), 1);
    const QByteArray atZero = fileHash(right);
    c()->setSliderValue(1000, 10);
    ASSERT_EQ(again.size(), 2);
    const QByteArray atTen = fileHash(right);
    EXPECT_NE(atZero, atTen);
    EXPECT_EQ(item->aiValue(), 10);
    EXPECT_EQ(item->sliderPos(), 1000);
    EXPECT_TRUE(Env::get().asked.empty());
    c()->stopPreview();
    EXPECT_TRUE(QTest::qWaitFor([this] { return c()->threadList()->count() == 0; }, 10000));
}

// A job's before and after pictures go when the job ends; the photo keeps one copy of its
// before picture, which the next job of the photo replaces.
TEST_F(FlowsPreview, EachJobsPicturesGoWhenItEnds)
{
    ASSERT_TRUE(addAndWait({data("nofaces/opencv_building.jpg")}));
    CTableItem* item = c()->allItems().value(0);
    ASSERT_TRUE(item);
    const auto jobFiles = [] {
        return QDir(picFolder()).entryList({"*_left.bmp", "*_right.bmp"}, QDir::Files);
    };
    for (int round = 0; round < 2; ++round) {
        const QString right = previewOf(item);
        ASSERT_FALSE(right.isEmpty());
        ASSERT_NE(right, "timeout");
        EXPECT_EQ(jobFiles(), QStringList{QFileInfo(right).fileName()}) << "the job on show keeps its after picture";
        c()->stopPreview();
        ASSERT_TRUE(QTest::qWaitFor([this] { return c()->threadList()->count() == 0; }, 10000));
        EXPECT_TRUE(jobFiles().isEmpty()) << jobFiles().join(' ').toStdString();
        EXPECT_EQ(item->previewPath(), beforeCopyPath(item->filePath()));
        EXPECT_TRUE(QFileInfo(item->previewPath()).isFile());
    }
}

TEST_F(FlowsPreview, APhotoThatFailsToOpenSaysSoAndEnds)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("gone.jpg");
    ASSERT_TRUE(QFile::copy(data("nofaces/opencv_building.jpg"), copy));
    ASSERT_TRUE(addAndWait({copy}));
    CTableItem* item = c()->allItems().value(0);
    ASSERT_TRUE(item);
    QFile::remove(copy);   // gone between adding and opening

    EXPECT_EQ(previewOf(item), "");
    ASSERT_EQ(Env::get().asked.size(), 1u);
    EXPECT_EQ(Env::get().asked[0].title, "Error");
    EXPECT_EQ(Env::get().asked[0].text, "The photo could not be opened.");
    c()->stopPreview();
    EXPECT_TRUE(QTest::qWaitFor([this] { return c()->threadList()->count() == 0; }, 10000));
}

TEST_F(FlowsPreview, ANewJobWaitsForTheStoppedOneAndOnlyItsPictureShows)
{
    ASSERT_TRUE(addAndWait({data("nofaces/opencv_building.jpg"), data("faces/fr_two_people.jpg")}));
    CTableItem* first = c()->allItems().value(0);
    CTableItem* second = c()->allItems().value(1);
    ASSERT_TRUE(first && second);

    QSignalSpy done(c(), &Controller::SglPreviewDone);
    c()->setCurrentItem(first);
    c()->startPreview(0);
    c()->stopPreview();   // another photo opened at once
    c()->setCurrentItem(second);
    c()->startPreview(0);
    const int serial = c()->currentPreviewSerial();
    ASSERT_TRUE(done.wait(120000));
    ASSERT_EQ(done.size(), 1);   // the stopped job shows nothing
    const QString right = done.at(0).at(0).toString();
    EXPECT_TRUE(right.contains(QString::number(serial))) << right.toStdString();
    EXPECT_EQ(c()->threadList()->count(), 1);
    c()->stopPreview();
    EXPECT_TRUE(QTest::qWaitFor([this] { return c()->threadList()->count() == 0; }, 10000));
}

// The engine's original picture cannot be stopped: here the test holds the first call. A
// stopped job leaves it at once, the next photo's preview goes through while it is held, and
// the held call ends on its own once let go.
TEST_F(FlowsPreview, AStoppedJobDoesNotWaitForItsOriginalPicture)
{
    ASSERT_TRUE(addAndWait({data("nofaces/opencv_building.jpg"), data("faces/fr_two_people.jpg")}));
    CTableItem* first = c()->allItems().value(0);
    CTableItem* second = c()->allItems().value(1);
    ASSERT_TRUE(first && second);

    auto gate = std::make_shared<BeforePictureGate>();
    OriginalPictureCall::setEngine([gate](ProcessorHandle h, Vexel_Img* out, _Size_int size) {
        {
            std::unique_lock<std::mutex> lock(gate->mutex);
            if (++gate->entered == 1)
                gate->changed.wait(lock, [&] { return gate->open; });
        }
        return Vexel_get_original_img(h, out, size);
    });
    LetGoAtTheEnd release{gate};
    const auto entered = [gate] {
        std::lock_guard<std::mutex> lock(gate->mutex);
        return gate->entered;
    };

    c()->setCurrentItem(first);
    c()->startPreview(0);
    QPointer<QThread> held = c()->threadList()->find(photoKey(first->filePath()), c()->currentPreviewSerial());
    ASSERT_TRUE(held);
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered() == 1; }, 60000)) << "the first job never asked for its picture";

    QSignalSpy done(c(), &Controller::SglPreviewDone);
    c()->stopPreview();   // another photo opened
    c()->setCurrentItem(second);
    c()->startPreview(0);
    const int serial = c()->currentPreviewSerial();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !held || held->isFinished(); }, 20000))
        << "the stopped job waits for the engine's original picture";
    ASSERT_TRUE(done.wait(120000)) << "the next photo's preview waits for the stopped job";
    EXPECT_TRUE(done.at(0).at(0).toString().contains(QString::number(serial)));
    EXPECT_EQ(OriginalPictureCall::running(), 1) << "the held call was waited for";
    c()->stopPreview();
    EXPECT_TRUE(QTest::qWaitFor([this] { return c()->threadList()->count() == 0; }, 10000));
}

// The stop of a job reaches the before picture it asked for: the call ends instead of going
// on developing on its own thread. Here the test's engine holds the call until a stop comes.
TEST_F(FlowsPreview, AStopReachesTheBeforePictureOfItsJob)
{
    ASSERT_TRUE(addAndWait({data("nofaces/opencv_building.jpg")}));
    CTableItem* item = c()->allItems().value(0);
    ASSERT_TRUE(item);
    auto gate = std::make_shared<BeforePictureGate>();
    OriginalPictureCall::setEngine([gate](ProcessorHandle h, Vexel_Img* out, _Size_int size) {
        std::unique_lock<std::mutex> lock(gate->mutex);
        ++gate->entered;
        const int stopsBefore = gate->stops;
        gate->changed.wait(lock, [&] { return gate->open || gate->stops != stopsBefore; });
        if (gate->stops != stopsBefore)
            return false;   // stopped, as the engine's call is
        lock.unlock();
        return Vexel_get_original_img(h, out, size);
    });
    EngineCalls::instance().setEngineStop([gate] {
        {
            std::lock_guard<std::mutex> lock(gate->mutex);
            ++gate->stops;
        }
        gate->changed.notify_all();
        Vexel_stop();
    });
    LetGoAtTheEnd release{gate};
    const auto entered = [gate] {
        std::lock_guard<std::mutex> lock(gate->mutex);
        return gate->entered;
    };

    c()->setCurrentItem(item);
    c()->startPreview(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered() == 1; }, 60000)) << "the job never asked for its picture";
    EXPECT_EQ(OriginalPictureCall::running(), 1);
    c()->stopPreview();
    EXPECT_TRUE(QTest::qWaitFor([] { return OriginalPictureCall::running() == 0; }, 20000))
        << "the stopped job's before picture goes on";
    EXPECT_TRUE(QTest::qWaitFor([this] { return c()->threadList()->count() == 0; }, 10000));
    EXPECT_EQ(entered(), 1) << "a picture its own job's stop ended was asked for again";
}

// The photo on show replaced by a new add of its file while its job runs: the fresh record
// keeps the list thumbnail made for it; the old job's picture never lands there.
TEST_F(FlowsPreview, AReplacedPhotosOldJobLeavesTheFreshRecordsThumbnail)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath("photo.jpg");
    ASSERT_TRUE(QFile::copy(data("nofaces/opencv_building.jpg"), photo));
    ASSERT_TRUE(addAndWait({photo}));
    CTableItem* old = c()->allItems().value(0);
    ASSERT_TRUE(old);

    // The job is held at its before picture until the photo has been replaced.
    auto gate = std::make_shared<BeforePictureGate>();
    OriginalPictureCall::setEngine([gate](ProcessorHandle h, Vexel_Img* out, _Size_int size) {
        {
            std::unique_lock<std::mutex> lock(gate->mutex);
            ++gate->entered;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
        }
        return Vexel_get_original_img(h, out, size);
    });
    LetGoAtTheEnd release{gate};

    QSignalSpy done(c(), &Controller::SglPreviewDone);
    c()->setCurrentItem(old);
    c()->startPreview(0);
    ASSERT_TRUE(QTest::qWaitFor([gate] {
        std::lock_guard<std::mutex> lock(gate->mutex);
        return gate->entered;
    }, 60000));
    Env::get().answers = {QMessageBox::Ok};   // Replace
    ASSERT_TRUE(addAndWait({photo}));
    CTableItem* fresh = c()->allItems().value(0);
    ASSERT_TRUE(fresh && fresh != old);
    ASSERT_EQ(fresh->thumbnailPath(), old->thumbnailPath());
    const QByteArray freshThumbnail = fileHash(fresh->thumbnailPath());
    ASSERT_FALSE(freshThumbnail.isEmpty());

    gate->letGo();
    ASSERT_TRUE(done.wait(120000));
    EXPECT_TRUE(fileHash(fresh->thumbnailPath()) == freshThumbnail) << "the replaced record's job wrote the thumbnail";
    c()->stopPreview();
    EXPECT_TRUE(QTest::qWaitFor([this] { return c()->threadList()->count() == 0; }, 10000));
}

}  // namespace
