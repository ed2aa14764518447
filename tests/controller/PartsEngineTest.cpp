// The engine service object and the handle map against the real engine and real photos.
#include "controller/OpenHandleMap.h"
#include "controller/OpenHandleThread.h"
#include "controller/TPartModel.h"
#include "controller/WorkFolders.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "services/ServiceSeam.h"
#include "services/update/RegApi.h"
#include "views/dialogs/UpdateServices.h"

#include "support/TestData.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Opened
{
    SharedHandle handle;
    QString key;
    int serial = -1;
    bool arrived = false;
};

// Runs one opener the way the controller does (a blocking queued delivery on this thread)
// and returns once the opener has deleted itself.
Opened openOnThread(const QString& path, int serial)
{
    Opened result;
    QEventLoop loop;
    QObject context;
    auto* opener = new OpenHandleThread(serial, nullptr, path);
    QObject::connect(
        opener, &OpenHandleThread::SglOpenFinish, &context,
        [&](SharedHandle hd, QString str, int num) {
            result = Opened{hd, str, num, true};
        },
        Qt::BlockingQueuedConnection);
    QObject::connect(opener, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    opener->start();
    loop.exec();
    return result;
}

class PartsEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QStandardPaths::setTestModeEnabled(true);
        setProgramFolder(QStringLiteral(LUMARIS_PROGRAM_DIR));
        model = new TPartModel();
    }
    static void TearDownTestSuite()
    {
        OpenHandleMap::instance().clear();
        delete model;
        model = nullptr;
        setProgramFolder(QString());
    }
    void SetUp() override
    {
        if (!testsupport::haveTestData())
            GTEST_SKIP() << "no test data";
        OpenHandleMap::instance().clear();
    }
    // Two different photos under one file name in two folders.
    void twoPhotosOfOneName()
    {
        QDir().mkpath(QString::fromStdString(dir.file("a")));
        QDir().mkpath(QString::fromStdString(dir.file("b")));
        first = QString::fromStdString(dir.file("a/IMG_0001.JPG"));
        second = QString::fromStdString(dir.file("b/IMG_0001.JPG"));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(testsupport::testDataPath("nofaces/opencv_building.jpg")), first));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(testsupport::testDataPath("faces/fr_obama.jpg")), second));
    }
    static TPartModel* model;
    testsupport::ScratchDir dir{"engine"};
    QString first, second;
};

TPartModel* PartsEngine::model = nullptr;

}  // namespace

TEST_F(PartsEngine, EngineStartsWithItsDataAndListsItsFormats)
{
    EXPECT_TRUE(model->engineStarted());
    const QStringList formats = model->supportedFormats();
    ASSERT_EQ(formats.size(), 47);
    EXPECT_EQ(formats.first(), QStringLiteral("*.bmp"));
    EXPECT_EQ(formats.last(), QStringLiteral("*.dxo"));
    EXPECT_GE(formats.count(QStringLiteral("*.jpg")), 2);
    EXPECT_TRUE(formats.contains(QStringLiteral("*.heic")));
    EXPECT_TRUE(formats.contains(QStringLiteral("*.cr2")));
}

// Thumbnails of two photos with one file name from two folders are two files, each with
// its own photo's picture.
TEST_F(PartsEngine, ThumbnailsOfOneFileNameFromTwoFoldersAreTwoFiles)
{
    twoPhotosOfOneName();
    const QString a = TPartModel::thumbnailPath(first);
    const QString b = TPartModel::thumbnailPath(second);
    ASSERT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("IMG_0001.")));

    const quint64 sa = model->probeThumbnail(first);
    const quint64 sb = model->probeThumbnail(second);
    const QImage ia(a), ib(b);
    ASSERT_FALSE(ia.isNull());
    ASSERT_FALSE(ib.isNull());
    EXPECT_EQ(ia.size(), QSize(int(sa & 0xffffffffu), int(sa >> 32)));
    EXPECT_EQ(ib.size(), QSize(int(sb & 0xffffffffu), int(sb >> 32)));
    // building.jpg is landscape, the portrait is taller than wide.
    EXPECT_GT(ia.width(), ia.height());
    EXPECT_LT(ib.width(), ib.height());
    EXPECT_EQ(model->makeThumbnail(second), b);
}

TEST_F(PartsEngine, AFileTheEngineCannotReadGivesNoThumbnailFileAndNoPath)
{
    const QString broken = QString::fromStdString(dir.file("broken.jpg"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no picture at all");
    f.close();
    QFile::remove(TPartModel::thumbnailPath(broken));
    const quint64 size = model->probeThumbnail(broken);
    EXPECT_EQ(size & 0xffffffffu, 1000000u);
    EXPECT_EQ(size >> 32, 0u);
    EXPECT_FALSE(QFile::exists(TPartModel::thumbnailPath(broken)));
    EXPECT_TRUE(model->makeThumbnail(broken).isEmpty());
    EXPECT_TRUE(model->makeThumbnail(QString::fromStdString(dir.file("missing.jpg"))).isEmpty());
}

// A photo the engine decodes but finds below 800 x 600 probes as no picture (size 0), which the
// add flow reports as a small photo; only the engine's failure mark means a damaged file.
TEST_F(PartsEngine, ASmallPhotoProbesAsNoPictureNotAsAFailure)
{
    QStringList paths{QString::fromStdString(dir.file("small.png"))};
    QImage small(300, 200, QImage::Format_RGB32);
    small.fill(Qt::darkGreen);
    ASSERT_TRUE(small.save(paths[0], "PNG"));
    if (testsupport::haveTestData())
        paths.append(QString::fromStdString(testsupport::testDataPath("heic/exiv2_Stonehenge.heic")));
    for (const QString& path : paths) {
        QFile::remove(TPartModel::thumbnailPath(path));
        EXPECT_EQ(model->probeThumbnail(path), 0u) << path.toStdString();
        EXPECT_FALSE(QFile::exists(TPartModel::thumbnailPath(path)));
        EXPECT_TRUE(model->makeThumbnail(path).isEmpty());
    }
}

TEST_F(PartsEngine, OpenerKeepsOnePhotoOpenKeyedByItsFullPath)
{
    twoPhotosOfOneName();
    OpenHandleMap& map = OpenHandleMap::instance();
    const Opened a = openOnThread(first, 7);
    ASSERT_TRUE(a.arrived);
    ASSERT_TRUE(a.handle);
    EXPECT_EQ(a.key, photoKey(first));
    EXPECT_EQ(a.serial, 7);
    EXPECT_EQ(map.find(photoKey(first)), a.handle);
    // The other folder's photo of the same name is not open: a job for it must not take
    // the first one's handle.
    EXPECT_FALSE(map.find(photoKey(second)));

    const _Size_int size = Vexel_get_original_size(a.handle->get());
    EXPECT_EQ(size.width, 868);
    EXPECT_EQ(size.height, 600);

    const Opened b = openOnThread(second, 8);
    ASSERT_TRUE(b.handle);
    EXPECT_EQ(map.size(), 1);
    EXPECT_FALSE(map.find(photoKey(first)));
    EXPECT_EQ(map.find(photoKey(second)), b.handle);
    EXPECT_EQ(Vexel_get_original_size(b.handle->get()).width, 910);
}

// A worker that holds a handle keeps it usable while the opener replaces it and the
// controller removes it; the engine handle is closed when the worker lets go.
TEST_F(PartsEngine, AHandleInUseStaysOpenUntilItsLastUserLetsGo)
{
    twoPhotosOfOneName();
    OpenHandleMap& map = OpenHandleMap::instance();
    Opened a = openOnThread(first, 1);
    ASSERT_TRUE(a.handle);
    std::weak_ptr<EngineHandle> watch = a.handle;

    SharedHandle held = map.find(photoKey(first));
    bool workerSawPicture = false;
    std::thread worker([&, h = std::move(held)]() mutable {
        // Wait until the map no longer holds the handle: replaced by the next opener.
        while (OpenHandleMap::instance().find(photoKey(first)))
            std::this_thread::yield();
        Vexel_Img img{};
        workerSawPicture = Vexel_get_original_img(h->get(), &img, _Size_int{200, 138}) && img.data &&
                           img.width == 200;
        Vexel_Img_free(&img);
        h.reset();
    });
    Opened b = openOnThread(second, 2);
    ASSERT_TRUE(b.handle);
    map.remove(photoKey(second));
    worker.join();
    EXPECT_TRUE(workerSawPicture);

    // Only this test's copy of the first handle is left.
    EXPECT_FALSE(watch.expired());
    a.handle.reset();
    EXPECT_TRUE(watch.expired());
    std::weak_ptr<EngineHandle> watchB = b.handle;
    b.handle.reset();
    EXPECT_TRUE(watchB.expired());
}

TEST_F(PartsEngine, APhotoThatFailsToOpenIsRecordedWithoutHandle)
{
    const QString broken = QString::fromStdString(dir.file("broken.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x89PNG but not really");
    f.close();
    const Opened r = openOnThread(broken, 3);
    ASSERT_TRUE(r.arrived);
    EXPECT_FALSE(r.handle);
    EXPECT_TRUE(OpenHandleMap::instance().contains(photoKey(broken)));
    EXPECT_FALSE(OpenHandleMap::instance().find(photoKey(broken)));
}

namespace {

struct RecordingSeam : ServiceSeam
{
    void identify(const ProductIdentity& p) override { identified.append(p.version); }
    void setProxy(const QNetworkProxy&) override { ++proxies; }
    void firstUpdateQuery(const QStringList&, QObject*, std::function<void(int)>) override { ++queries; }
    void cleanup() override { ++cleanups; }
    QStringList identified;
    int proxies = 0, queries = 0, cleanups = 0;
};

}  // namespace

// Start-up hands the product to the update client and runs one first query; the client is
// released with the service object. Without a statistics link no visit starts.
TEST(PartsEngineServices, StartUpReachesTheServicesOnceEach)
{
    QStandardPaths::setTestModeEnabled(true);
    setProgramFolder(QStringLiteral(LUMARIS_PROGRAM_DIR));
    RecordingSeam seam;
    setServiceSeam(&seam);
    {
        TPartModel model;
        EXPECT_EQ(seam.identified.size(), 1);
        EXPECT_EQ(seam.proxies, 1);
        EXPECT_EQ(seam.queries, 1);
        EXPECT_EQ(seam.cleanups, 0);
        model.SltFreeWebView(QStringLiteral("AccessTime"));   // no loader: nothing happens
    }
    EXPECT_EQ(seam.cleanups, 1);
    setServiceSeam(nullptr);
    setProgramFolder(QString());
}

namespace {

/** An update service on 127.0.0.1 that takes the connection and answers `reply`, or never
 *  when `reply` is empty. */
class LocalUpdateService : public QTcpServer
{
public:
    explicit LocalUpdateService(QByteArray reply) : answer(std::move(reply))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                ++connections;
                if (answer.isEmpty())
                    continue;   // kept open, never answered
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (s->readAll().contains("\r\n\r\n"))
                        s->write(answer);
                });
            }
        });
        listen(QHostAddress::LocalHost);
        qputenv("LUMARIS_UPDATE_HOST", QByteArray("127.0.0.1:") + QByteArray::number(serverPort()));
        qputenv("LUMARIS_UPDATE_PLAIN_HTTP", "1");   // it answers plain HTTP
    }
    ~LocalUpdateService() override
    {
        qunsetenv("LUMARIS_UPDATE_HOST");
        qunsetenv("LUMARIS_UPDATE_PLAIN_HTTP");
    }
    QByteArray answer;
    int connections = 0;
};

/** The real update services with a product to ask for and no statistics visit. */
struct RealServices
{
    RealServices()
    {
        QStandardPaths::setTestModeEnabled(true);
        setProgramFolder(QStringLiteral(LUMARIS_PROGRAM_DIR));
        createApplicationData();
        g_appData->statLink.clear();
        // Waited out, a query to a silent service would take a minute and a half.
        RegSetTimeouts(30000, 30000, 30000);
        setServiceSeam(&seam);
    }
    ~RealServices()
    {
        setServiceSeam(nullptr);
        RegSetTimeouts(5000, 3000, 5000);
        destroyApplicationData();
        setProgramFolder(QString());
    }
    UpdateServiceSeam seam;
};

}  // namespace

// The start-up update query runs beside the start: the service object is made while the
// service has not answered, the answer comes as a signal, and ending the object cancels a
// query still waiting instead of waiting it out: with time-outs of ten minutes, an end that
// waited would outlast the watch, which stops the program with a word.
TEST(PartsEngineServices, StartUpQueryNeverHoldsUpTheStartOrTheEnd)
{
    RealServices services;
    RegSetTimeouts(600000, 600000, 600000);
    LocalUpdateService silent{QByteArray()};
    auto model = std::make_unique<TPartModel>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.connections > 0; }, 20000));   // under way
    EXPECT_FALSE(model->firstUpdateQueryDone());
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> l(lock);
        if (!ended.wait_for(l, std::chrono::minutes(2), [&] { return done; })) {
            std::fprintf(stderr, "ending the service object waits for the start-up query\n");
            std::abort();
        }
    });
    model.reset();
    {
        std::lock_guard<std::mutex> l(lock);
        done = true;
    }
    ended.notify_all();
    watch.join();
}

TEST(PartsEngineServices, StartUpQueryAnswersBySignal)
{
    RealServices services;
    LocalUpdateService answering{QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")};
    TPartModel model;
    QSignalSpy answered(&model, &TPartModel::SglFirstUpdateQueryDone);
    ASSERT_TRUE(answered.wait(20000));
    EXPECT_TRUE(model.firstUpdateQueryDone());
    EXPECT_EQ(answered.at(0).at(0).toInt(), int(kRegGetFailed));
}
