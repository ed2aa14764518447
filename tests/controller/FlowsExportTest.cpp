// Exports through the controller with the real engine and no window: sizes, existing
// targets, source photos, a folder that cannot be written and closing during an export.
#include "FlowsFixture.h"

#include <QDateTime>
#include <QDirIterator>
#include <QImage>
#include <QMessageBox>

#include "controller/PartFiles.h"
#include "controller/engine/EngineSession.h"
#include "engine/api/Vexel.h"

using namespace flows;

namespace {

class FlowsExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FLOWS_NEED_DATA();
        Env::get().reset();
        ASSERT_TRUE(out.isValid());
        g_config->setOutputPath(out.path());
        g_config->setFormat("JPEG");
        g_config->setQuality(90);
        g_config->setResizeType("Original");
        g_config->setNamingType("Prefix");
        g_config->setDetailedType("None");
        g_config->setShowTips(true);
    }
    Controller* c() { return Env::get().controller(); }

    /** Runs an export of every listed photo; the done signal's arguments. */
    QList<QVariant> exportAllAndWait(int timeoutMs = 240000)
    {
        QSignalSpy done(c(), &Controller::SglExportDone);
        c()->exportAll();
        if (done.isEmpty() && !done.wait(timeoutMs))
            return {};
        return done.takeFirst();
    }
    QStringList outputFiles() const
    {
        QStringList names = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }

    QTemporaryDir out;
};

TEST_F(FlowsExport, BatchToJpegAtOwnAndChosenSizeWithProgress)
{
    ASSERT_TRUE(addAndWait({data("nofaces/opencv_building.jpg"), data("faces/fr_obama.jpg"),
                            data("raw/boostgil_RAW_CANON_D30_SRGB.CRW")}));
    QSignalSpy progress(c(), &Controller::SglExportProgress);
    const QList<QVariant> done = exportAllAndWait();
    ASSERT_EQ(done.size(), 2);
    EXPECT_EQ(done[0].toStringList().size(), 3);
    EXPECT_TRUE(done[1].toStringList().isEmpty());
    EXPECT_EQ(outputFiles(), (QStringList{"boostgil_RAW_CANON_D30_SRGB.jpg", "fr_obama.jpg", "opencv_building.jpg"}));
    EXPECT_EQ(imageSize(QDir(out.path()).filePath("opencv_building.jpg")), QSize(868, 600));
    EXPECT_EQ(imageSize(QDir(out.path()).filePath("fr_obama.jpg")), QSize(910, 1137));
    QList<int> values;
    for (const QList<QVariant>& p : progress)
        values.append(p.at(0).toInt());
    EXPECT_EQ(values, (QList<int>{33, 66, 100}));
    EXPECT_TRUE(Env::get().asked.empty());

    // Chosen dimensions, into a fresh folder.
    QTemporaryDir sized;
    g_config->setOutputPath(sized.path());
    g_config->setResizeType("Dimentions");
    g_config->setDimensionsWidth(640);
    g_config->setDimensionsHeight(480);
    ASSERT_EQ(exportAllAndWait().size(), 2);
    // Fitted inside the box with their own proportions, never stretched to it.
    EXPECT_EQ(imageSize(QDir(sized.path()).filePath("opencv_building.jpg")), QSize(640, 442));
    EXPECT_EQ(imageSize(QDir(sized.path()).filePath("fr_obama.jpg")), QSize(384, 480));
}

TEST_F(FlowsExport, ReplaceAndKeepBothAndTheChoiceHoldsForOneBatchOnly)
{
    ASSERT_TRUE(addAndWait({data("nofaces/opencv_building.jpg")}));
    const QString target = QDir(out.path()).filePath("opencv_building.jpg");
    ASSERT_EQ(exportAllAndWait().size(), 2);
    ASSERT_TRUE(QFileInfo::exists(target));

    // Replace: the question names the count, the file is written anew under its name.
    QFile(target).resize(10);   // mark the old file
    Env::get().answers = {QMessageBox::Yes};
    ASSERT_EQ(exportAllAndWait().size(), 2);
    ASSERT_EQ(Env::get().asked.size(), 1u);
    EXPECT_EQ(Env::get().asked[0].text, "1 picture(s) with the same name found in target folder. Override?");
    EXPECT_EQ(Env::get().asked[0].acceptText, "Replace");
    EXPECT_EQ(Env::get().asked[0].rejectText, "Keep Both");
    EXPECT_EQ(outputFiles(), QStringList{"opencv_building.jpg"});
    EXPECT_EQ(imageSize(target), QSize(868, 600));

    // Without the question the next batch keeps both: the earlier Replace does not stick.
    g_config->setShowTips(false);
    ASSERT_EQ(exportAllAndWait().size(), 2);
    EXPECT_EQ(outputFiles(), (QStringList{"opencv_building(0).jpg", "opencv_building.jpg"}));

    // Keep Both when asked.
    g_config->setShowTips(true);
    Env::get().answers = {QMessageBox::No};
    ASSERT_EQ(exportAllAndWait().size(), 2);
    EXPECT_EQ(outputFiles(),
              (QStringList{"opencv_building(0).jpg", "opencv_building(1).jpg", "opencv_building.jpg"}));

    // Closing the question cancels the batch: nothing new is written.
    Env::get().answers = {QMessageBox::Cancel};
    ASSERT_EQ(exportAllAndWait().size(), 2);
    EXPECT_EQ(outputFiles().size(), 3);
}

// Two photos of one batch that give one target name, with an older file of that name and
// "Replace" answered: the older file goes, and the second photo never replaces the first's.
TEST_F(FlowsExport, ABatchNeverReplacesAFileItWroteItself)
{
    struct Case {
        const char* name;
        const char* first;    // relative to the photo folder
        const char* second;
    };
    const Case cases[] = {
        {"two folders", "a/IMG_1.jpg", "b/IMG_1.jpg"},
        {"two suffixes", "IMG_1.jpg", "IMG_1.png"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Env::get().reset();
        QTemporaryDir photos, target;
        g_config->setOutputPath(target.path());
        const QString first = photos.filePath(k.first), second = photos.filePath(k.second);
        QDir().mkpath(QFileInfo(first).path());
        QDir().mkpath(QFileInfo(second).path());
        ASSERT_TRUE(QFile::copy(data("nofaces/opencv_building.jpg"), first));
        ASSERT_TRUE(QImage(data("faces/fr_obama.jpg")).save(second));
        ASSERT_TRUE(addAndWait({first, second}));
        QFile older(target.filePath("IMG_1.jpg"));
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older export");
        older.close();

        Env::get().answers = {QMessageBox::Yes};
        const QList<QVariant> done = exportAllAndWait();
        ASSERT_EQ(done.size(), 2);
        EXPECT_EQ(Env::get().asked.size(), 1u);
        EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"IMG_1(0).jpg", "IMG_1.jpg"}));
        EXPECT_EQ(imageSize(target.filePath("IMG_1.jpg")), QSize(868, 600)) << "the first photo's";
        EXPECT_EQ(imageSize(target.filePath("IMG_1(0).jpg")), QSize(910, 1137)) << "the second photo's";
        EXPECT_EQ(done[0].toStringList().size(), 2);
    }
}

// A killed export leaves its hidden part file; the next export into the folder removes it,
// and leaves the part file of a program that still runs (process 1 here).
TEST_F(FlowsExport, PartFilesAKilledExportLeftGoAtTheNextExport)
{
    ASSERT_TRUE(addAndWait({data("nofaces/opencv_building.jpg")}));
    const QString mark = ".lumaris-part-" + partFileHostTag() + "-";
    const QString killed = ".opencv_building" + mark + "2147483646-5be1.jpg";
    const QString running = ".other" + mark + "1-77aa.jpg";
    const QString users = ".notes.part-2.txt";   // a user's hidden file of a part file's shape
    for (const QString& name : {killed, running, users}) {
        QFile f(out.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half a picture");
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(exportAllAndWait().size(), 2);
    EXPECT_EQ(outputFiles(), (QStringList{users, running, "opencv_building.jpg"}));
}

// A source whose name is at the file-name limit loads, previews and exports: the work
// pictures and the part file shorten their names, the target keeps the whole name.
TEST_F(FlowsExport, APhotoNamedAtTheFileNameLimitLoadsAndExports)
{
    QTemporaryDir sources;
    const QString stem = QString(83, QChar(0x5199)) + "ab";   // 251 bytes, 255 with ".jpg"
    const QString source = sources.filePath(stem + ".jpg");
    ASSERT_EQ(QFileInfo(source).fileName().toUtf8().size(), 255);
    ASSERT_TRUE(QFile::copy(data("nofaces/opencv_building.jpg"), source));
    ASSERT_TRUE(addAndWait({source}));
    EXPECT_TRUE(Env::get().asked.empty()) << Env::get().asked[0].text.toStdString();
    ASSERT_EQ(c()->allItems().size(), 1);
    ASSERT_EQ(exportAllAndWait().size(), 2);
    EXPECT_EQ(outputFiles(), QStringList{stem + ".jpg"});
    EXPECT_EQ(imageSize(out.filePath(stem + ".jpg")), QSize(868, 600));
    // Keep Both beside it: the number fits by a shorter base.
    Env::get().answers = {QMessageBox::No};
    ASSERT_EQ(exportAllAndWait().size(), 2);
    const QStringList names = outputFiles();
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names.contains(QString(82, QChar(0x5199)) + "(0).jpg")) << names.join(", ").toStdString();
}

// "Compression" sizes each photo by its before picture as it was when the export began: a
// preview that ends meanwhile points the record at another picture on the GUI thread.
TEST_F(FlowsExport, TheExportWorksFromItsOwnCopyOfThePhotoRecords)
{
    ASSERT_TRUE(addAndWait({data("nofaces/opencv_building.jpg"), data("faces/fr_obama.jpg")}));
    CTableItem* second = c()->allItems().value(1);
    ASSERT_TRUE(second);
    QTemporaryDir pictures;
    const QString atStart = pictures.filePath("start.bmp"), later = pictures.filePath("later.bmp");
    ASSERT_TRUE(QImage(320, 400, QImage::Format_RGB32).save(atStart));
    ASSERT_TRUE(QImage(480, 600, QImage::Format_RGB32).save(later));
    second->setPreviewPath(atStart);
    second->setPreviewSize(QSize(320, 400));
    g_config->setResizeType("Compression");

    QSignalSpy done(c(), &Controller::SglExportDone);
    c()->exportAll();
    // The worker needs this thread to open the first photo: it is not at the second yet.
    second->setPreviewPath(later);
    second->setPreviewSize(QSize(480, 600));
    ASSERT_TRUE(done.wait(240000));
    EXPECT_EQ(imageSize(QDir(out.path()).filePath("fr_obama.jpg")), QSize(320, 400));
}

// "Compression" takes the size the record keeps of its before picture; the export reads no
// picture file for it, so a screen copy gone from the disk changes nothing.
TEST_F(FlowsExport, TheCompressionSizeIsTheRecordsNotAFilesHeader)
{
    ASSERT_TRUE(addAndWait({data("faces/fr_obama.jpg")}));
    CTableItem* item = c()->allItems().value(0);
    ASSERT_TRUE(item);
    const QSize shown = imageSize(item->previewPath());
    ASSERT_TRUE(shown.isValid());
    ASSERT_NE(shown, QSize(910, 1137));   // not the photo's own size
    ASSERT_TRUE(QFile::remove(item->previewPath()));
    g_config->setResizeType("Compression");
    ASSERT_EQ(exportAllAndWait().size(), 2);
    EXPECT_EQ(imageSize(QDir(out.path()).filePath("fr_obama.jpg")), shown);
}

namespace {

/** Renders nothing: it keeps what the flow sends and writes a plain picture of the asked
 *  size for each export. The photos are opened as the real session opens them. */
class StandInSession : public EngineSession
{
public:
    void sendSwitches(const EngineSwitches& s) override { switches.push_back(s); }
    QSize originalSize(const SharedHandle&) override { return QSize(1200, 900); }
    bool exportPicture(const SharedHandle&, const _ExportSettings& request) override
    {
        formats.push_back(request.format);
        QImage picture(request.width > 0 ? request.width : 1200, request.height > 0 ? request.height : 900,
                       QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        return picture.save(QString::fromUtf8(request.targetPath), "JPEG");
    }
    std::vector<EngineSwitches> switches;
    std::vector<int> formats;
};

}  // namespace

// The export flow against a stand-in session: the switches it sends are the settings' with
// the record's strength, and its request asks for the chosen format and the fitted size.
TEST_F(FlowsExport, TheFlowSendsTheSettingsAndTheRecordsStrengthToItsSession)
{
    ASSERT_TRUE(addAndWait({data("faces/fr_obama.jpg")}));
    c()->allItems()[0]->setAiValue(4);
    const bool face = g_config->faceEnhance(), eyes = g_config->eyesEnlarge(), lens = g_config->autoCorrection();
    g_config->setFaceEnhance(false);
    g_config->setEyesEnlarge(false);
    g_config->setAutoCorrection(true);
    g_config->setResizeType("Dimentions");
    g_config->setDimensionsWidth(600);
    g_config->setDimensionsHeight(600);
    StandInSession session;
    EngineSession::install(&session);
    const QList<QVariant> done = exportAllAndWait();
    EngineSession::install(nullptr);
    g_config->setFaceEnhance(face);
    g_config->setEyesEnlarge(eyes);
    g_config->setAutoCorrection(lens);
    ASSERT_EQ(done.size(), 2);
    ASSERT_EQ(session.switches.size(), 1u);
    EXPECT_FALSE(session.switches[0].faceEnhance);
    EXPECT_FALSE(session.switches[0].eyesEnlarge);
    EXPECT_TRUE(session.switches[0].lensCorrection);
    EXPECT_EQ(session.switches[0].strength, 4);
    EXPECT_EQ(session.formats, std::vector<int>{int(EngineFormat::Jpeg)});
    EXPECT_EQ(imageSize(QDir(out.path()).filePath("fr_obama.jpg")), QSize(600, 450));
}

TEST_F(FlowsExport, ASourcePhotoIsNeverReplaced)
{
    QTemporaryDir photos;
    const QString source = photos.filePath("shot.jpg");
    ASSERT_TRUE(QFile::copy(data("nofaces/opencv_building.jpg"), source));
    const QByteArray original = fileHash(source);
    ASSERT_TRUE(addAndWait({source}));
    g_config->setOutputPath(photos.path());   // the target is the source itself

    Env::get().answers = {QMessageBox::Yes};   // even with Replace
    const QList<QVariant> done = exportAllAndWait();
    ASSERT_EQ(done.size(), 2);
    EXPECT_EQ(fileHash(source), original);
    EXPECT_EQ(done[0].toStringList(), QStringList{QDir::toNativeSeparators(photos.filePath("shot(0).jpg"))});
    EXPECT_EQ(imageSize(photos.filePath("shot(0).jpg")), QSize(868, 600));
}

TEST_F(FlowsExport, AnOutputFolderThatCannotBeWrittenIsReportedAndNothingStarts)
{
    ASSERT_TRUE(addAndWait({data("nofaces/opencv_building.jpg")}));
    QFile blocker(out.filePath("plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    g_config->setOutputPath(out.filePath("plain-file/photos"));   // unwritable even for root

    const QList<QVariant> done = exportAllAndWait(10000);
    ASSERT_EQ(done.size(), 2);
    EXPECT_FALSE(c()->isExporting());
    ASSERT_EQ(Env::get().asked.size(), 1u);
    EXPECT_EQ(Env::get().asked[0].title, "Error");
    EXPECT_TRUE(Env::get().asked[0].text.startsWith("The output folder cannot be written:"));
    EXPECT_EQ(outputFiles(), QStringList{"plain-file"});
}

TEST_F(FlowsExport, APhotoThatFailsIsReportedNotCountedAsWritten)
{
    QTemporaryDir photos;
    const QString gone = photos.filePath("gone.jpg");
    ASSERT_TRUE(QFile::copy(data("nofaces/opencv_building.jpg"), gone));
    ASSERT_TRUE(addAndWait({gone, data("faces/fr_obama.jpg")}));
    QFile::remove(gone);

    const QList<QVariant> done = exportAllAndWait();
    ASSERT_EQ(done.size(), 2);
    EXPECT_EQ(done[0].toStringList().size(), 1);
    EXPECT_EQ(done[1].toStringList(), QStringList{QDir::toNativeSeparators(gone)});
    EXPECT_EQ(outputFiles(), QStringList{"fr_obama.jpg"});
    ASSERT_EQ(Env::get().asked.size(), 1u);
    EXPECT_EQ(Env::get().asked[0].text, "1 of 2 photos could not be exported.\n\ngone.jpg");
}

TEST_F(FlowsExport, ClosingDuringAnExportStopsItAndLeavesNoHalfFile)
{
    ASSERT_TRUE(addAndWait({data("heic/exiv2_IMG_3578.heic"), data("nofaces/exiv2-bug2565.jpg"),
                            data("heic/filetype_fixture-heic.heic")}));
    ASSERT_EQ(c()->allItems().size(), 3);
    c()->exportAll();
    ASSERT_TRUE(c()->isExporting());
    // Rendering starts after face detection, which a sanitizer build runs many times slower.
    ASSERT_TRUE(QTest::qWaitFor([] { return Vexel_get_schedule() >= 10; }, 240000));

    EXPECT_TRUE(c()->confirmExit());   // the export page is not shown: no question
    EXPECT_FALSE(c()->isExporting());
    EXPECT_TRUE(Env::get().asked.empty());
    for (const QString& name : outputFiles()) {
        EXPECT_FALSE(name.startsWith(".")) << name.toStdString();   // no unfinished file
        EXPECT_FALSE(QImage(QDir(out.path()).filePath(name)).isNull()) << name.toStdString();
    }
    EXPECT_LT(outputFiles().size(), 3);
}

}  // namespace

// A read-only target is the user's to keep: the question says so before anything is written,
// Replace writes beside it; a replaced file keeps its permissions.
TEST_F(FlowsExport, AReadOnlyTargetIsNamedInTheQuestionAndKeptAReplacedOneKeepsItsMode)
{
    ASSERT_TRUE(addAndWait({data("nofaces/opencv_building.jpg"), data("faces/fr_obama.jpg")}));
    ASSERT_EQ(exportAllAndWait().size(), 2);
    const QString locked = out.filePath("opencv_building.jpg");
    const QString mine = out.filePath("fr_obama.jpg");
    ASSERT_TRUE(QFile(locked).resize(10));
    ASSERT_TRUE(QFile(mine).resize(10));
    const QByteArray lockedBytes = fileHash(locked);
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));   // 0444
    ASSERT_TRUE(QFile::setPermissions(mine, QFile::ReadOwner | QFile::WriteOwner));                         // 0600

    Env::get().answers = {QMessageBox::Yes};   // Replace
    ASSERT_EQ(exportAllAndWait().size(), 2);
    ASSERT_EQ(Env::get().asked.size(), 1u);
    EXPECT_EQ(Env::get().asked[0].text,
              "2 picture(s) with the same name found in target folder. Override?\n\n"
              "1 of these files is read-only: Replace keeps it and saves the new picture beside it under a "
              "numbered name.");
    EXPECT_EQ(outputFiles(), (QStringList{"fr_obama.jpg", "opencv_building(0).jpg", "opencv_building.jpg"}));
    EXPECT_EQ(fileHash(locked), lockedBytes);
    EXPECT_EQ(imageSize(out.filePath("opencv_building(0).jpg")), QSize(868, 600));
    EXPECT_EQ(imageSize(mine), QSize(910, 1137));
    EXPECT_EQ(QFileInfo(mine).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);   // owner, group, other
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);
}
