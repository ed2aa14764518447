/*
 * Brings up the engine and the update and statistics services in the constructor, then serves two
 * separate jobs. The thumbnail calls take a picture from the engine, write it as a BMP named after
 * the photo and report its size in one packed number. A bug report goes from dialog checks through
 * packing to a mail thread, whose signals come back to the slots here. mailThread ties those steps
 * together: it is set from sendBugReport until the result slot clears it, which keeps sending to
 * one report at a time.
 */
#include "controller/TPartModel.h"

#include "common/FileUtils.h"
#include "common/SystemUtils.h"
#include "common/TextLog.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "config/MyConfig.h"
#include "controller/BugReportPacker.h"
#include "controller/OutputNaming.h"
#include "controller/PreviewImageFiles.h"
#include "controller/WorkFolders.h"
#include "controller/engine/EngineSession.h"
#include "engine/api/Vexel.h"
#include "services/ServiceSeam.h"
#include "services/mail/BugreportThread.h"
#include "views/dialogs/IBugReportView.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

// Width that stands for "no thumbnail", both as the engine's mark in Vexel_Img and in the packed
// size given to callers.
constexpr int kNoThumbnailWidth = 1000000;

// Each side passes through quint32 first, so a negative value cannot spread its sign bits into the
// other half. A 160 x 120 picture gives 120 * 2^32 + 160.
quint64 packSize(qint64 width, qint64 height)
{
    return quint64(quint32(width)) | quint64(quint32(height)) << 32;
}

void logRecord(int level, const char* text)
{
    if (g_runLog)
        g_runLog->write(level, text, true);
}

}  // namespace

TPartModel::TPartModel(QObject* /*unused*/) : QObject(nullptr)
{
    setupEngine();

    ProductIdentity identity;
    if (g_config)
        identity.dataFolder = g_config->commonDataDir() + QStringLiteral("reg");
    if (g_appData) {
        identity.appId = g_appData->appId;
        identity.updateName = g_appData->updateName;
        identity.version = g_appData->version;
        identity.language = g_appData->language;
        identity.brand = g_appData->brand;
    }
    ServiceSeam& services = serviceSeam();
    services.identify(identity);
    services.setProxy(systemProxy());

    if (g_appData && !g_appData->statLink.isEmpty()) {
        const int kind = g_config && g_config->isFirstRun() ? 1 : 0;
        statisticsLoader = services.startStatisticsVisit(g_appData->statLink, kind, this);
        if (statisticsLoader)
            connect(statisticsLoader, SIGNAL(sglFreeWebView(const QString&)), this,
                    SLOT(SltFreeWebView(const QString&)));
    }
    services.firstUpdateQuery(g_appData ? g_appData->productNames.keys() : QStringList(), this, [this](int result) {
        firstQueryDone = true;
        emit SglFirstUpdateQueryDone(result);
    });
}

TPartModel::~TPartModel()
{
    // A bug report still being sent is aborted, in its final phase too, and waited for:
    // the thread reports to us, and closing must not wait on a relay that never answers.
    if (mailThread) {
        // Both directions are cut first, so that the thread's signals no longer reach an object
        // being destroyed. wait() must come before delete, because Qt ends the program when a
        // QThread is destroyed while running.
        disconnect(mailThread, nullptr, this, nullptr);
        disconnect(this, nullptr, mailThread, nullptr);
        mailThread->abortSending();
        mailThread->wait();
        delete mailThread;
        mailThread = nullptr;
    }
    serviceSeam().cleanup();
}

void TPartModel::setupEngine()
{
    mailThread = nullptr;
    smtp = deploymentSmtpSettings(programFolder());

    started = EngineSession::instance().start(programFolder());
    if (!started)
        logRecord(CTextLog::Error, "Vexel is load failed.");
}

void TPartModel::adoptBugReportView(std::unique_ptr<IBugReportView> view)
{
    // The move destroys a dialog owned before, so reportView is set anew at once instead of being
    // left pointing at it.
    ownedView = std::move(view);
    reportView = ownedView.get();
}

QStringList TPartModel::supportedFormats() const
{
    const char* patterns = Vexel_get_support_format();
    if (!patterns)
        return QStringList();
    // Empty parts are kept: "*.bmp;;*.jpg" gives three entries, the middle one empty.
    return QString::fromUtf8(patterns).split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

QString TPartModel::thumbnailPath(const QString& sourcePath)
{
    const QString name = QFileInfo(sourcePath).fileName();
    // Only the last dot ends the stem: "a.b.jpg" gives "a.b", and a name without a dot is taken
    // whole.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    // The tag tells photos apart: a name near the file-name limit loses the end of its stem.
    const QString folder = picFolder();
    return folder + fitFileName(safeFileName(stem), QLatin1Char('.') + photoTag(sourcePath) + QStringLiteral(".bmp"),
                                fileNameMaxBytes(folder) - saveFileReserve);
}

quint64 TPartModel::probeThumbnail(const QString& sourcePath) const
{
    Vexel_Img img = Vexel_get_Thumbnail(sourcePath.toUtf8().constData());
    // The failure mark is tested before the general size check, because such a picture must return
    // the mark and not 0. Every way out of this method frees the engine's picture first.
    if (img.width == kNoThumbnailWidth) {
        Vexel_Img_free(&img);
        logRecord(CTextLog::Info, "Get thumbnail failed");
        return packSize(kNoThumbnailWidth, 0);
    }
    // No picture without the failure mark: the photo decoded but is below the size the
    // program takes, which its callers report as a small photo, not as a damaged one.
    if (img.width <= 0 || img.height <= 0 || !img.data) {
        Vexel_Img_free(&img);
        return 0;
    }
    const bool written = writeBmpFile(img.data, uint32_t(img.width), uint32_t(img.height),
                                      thumbnailPath(sourcePath).toUtf8().constData());
    const quint64 size = packSize(img.width, img.height);
    Vexel_Img_free(&img);
    if (!written) {
        logRecord(CTextLog::Error, "Thumbnail file not written");
        return packSize(kNoThumbnailWidth, 0);
    }
    return size;
}

QString TPartModel::makeThumbnail(const QString& sourcePath) const
{
    // The low 32 bits are the width. Both 1000000 and 0 become empty text here, so a caller that
    // must tell a small photo from a damaged one needs probeThumbnail.
    const quint64 width = probeThumbnail(sourcePath) & 0xffffffffu;
    return width == quint64(kNoThumbnailWidth) || width == 0 ? QString() : thumbnailPath(sourcePath);
}

void TPartModel::SltFreeWebView(const QString& /*reason*/)
{
    if (!statisticsLoader)
        return;
    // The loader may be the sender of the signal being handled, so it is deleted later, from the
    // event loop. Clearing the pointer turns a second signal into a no-op.
    statisticsLoader->deleteLater();
    statisticsLoader = nullptr;
}

QString TPartModel::packBugReport(const QString& attachmentPath)
{
    BugReportPacker packer(g_config ? g_config->userDataDir() : QString(),
                           g_appData ? g_appData->displayName : QString(),
                           g_appData ? g_appData->version : QString());
    packer.setArchiver(archiver);
    // The folder the update library writes (ProductIdentity::dataFolder above).
    if (g_config)
        packer.setRegFolder(g_config->commonDataDir() + QStringLiteral("reg"));
    QString why;
    if (!packer.pack(attachmentPath, &why)) {
        if (g_runLog)
            g_runLog->write(CTextLog::Error, QStringLiteral("Bug report packing failed: ") + why, true);
        return QString();
    }
    return packer.archivePath();
}

void TPartModel::sendBugReport(IBugReportView* sender)
{
    const QString info = tr("Information");
    // A stopped report still counts here until its result slot has run, so a new one is refused
    // meanwhile.
    if (mailThread) {
        emit SglMessage(info, tr("Bug report sending. Please send another later."));
        return;
    }
    QString attachment;
    // Only the registered dialog has its fields checked and its attachment taken. Any other
    // sender, or null, goes on with an empty attachment path.
    if (sender && sender == reportView) {
        if (!isValidEmail(sender->email())) {
            sender->showEmailError();
            return;
        }
        sender->clearEmailError();
        if (sender->content().isEmpty()) {
            emit SglMessage(info, tr("Please describe the problem clearly before submitting."));
            return;
        }
        if (g_config) {
            g_config->setCustomName(sender->name(), false);
            g_config->setCustomEmail(sender->email(), false);
        }
        attachment = sender->attachmentPath().trimmed();
    }

    const QString archive = packBugReport(attachment);
    if (archive.isEmpty() || !QFileInfo(archive).isFile()) {
        emit SglMessage(info, tr("Unknown error. Try again please."));
        return;
    }

    reportParam = BugReportParam();
    reportParam.receiver = this;
    // This pointer comes back as Operator in the progress and result slots, which compare it with
    // reportView before using it.
    reportParam.requester = sender;
    reportParam.archivePath = toNativePath(archive);
    if (sender) {
        reportParam.userName = sender->name();
        reportParam.userEmail = sender->email();
        reportParam.description = sender->content();
    }
    if (g_appData) {
        reportParam.productName = g_appData->displayName;
        reportParam.supportEmail = g_appData->email;
    }
    reportParam.programPath = QCoreApplication::applicationFilePath();
    logRecord(CTextLog::Info, "Bug report start");

    // A flag left by an earlier stop would make the result slot drop this report's outcome without
    // a message.
    stopRequested = false;
    mailThread = new BugreportThread(reportParam, smtp);
    // Connected before start(), so a signal the thread sends right away is not lost.
    connect(mailThread, &BugreportThread::updateResultUI, this, &TPartModel::SltUpdateSendResultFun);
    connect(mailThread, &BugreportThread::limitStop, this, &TPartModel::SltLimitStop);
    connect(this, &TPartModel::SglStopBugReport, mailThread, &BugreportThread::ThreadStop);
    connect(mailThread, &BugreportThread::progress, this, &TPartModel::SltProgress);
    if (sender)
        sender->setSendResult(0);
    mailThread->start();
    if (sender)
        sender->setSending(true);
}

void TPartModel::stopBugReport(IBugReportView* sender)
{
    if (!reportView || sender != reportView || !reportView->sendResult())
        return;
    reportView->setSendResult(1);
    reportView->setSending(false);
    if (mailThread) {
        // Progress is cut first so that the dialog's bar no longer moves, and the flag is set
        // before the signal so that a result arriving from then on counts as stopped. mailThread
        // stays set until that result.
        disconnect(mailThread, &BugreportThread::progress, this, &TPartModel::SltProgress);
        stopRequested = true;
        emit SglStopBugReport();
    }
}

void TPartModel::SltUpdateSendResultFun(bool bResult, const QString& strPath, void* Operator)
{
    const bool stopped = stopRequested || (mailThread && mailThread->isStopRequested());
    logRecord(CTextLog::Info, "Bug report stop");
    const QString why = mailThread ? mailThread->failureText() : QString();
    // Trying again cannot help an attachment that is too large: the user is told why.
    const bool tooLarge = mailThread && mailThread->failure() == BugreportThread::AttachmentTooLarge;
    if (mailThread) {
        disconnect(this, &TPartModel::SglStopBugReport, mailThread, &BugreportThread::ThreadStop);
        // The result arrives just before the thread's run returns.
        BugreportThread* done = mailThread;
        // A thread that has already finished will not signal it again, so it is queued for
        // deletion directly; one still in its run is deleted after its finished signal.
        if (done->isFinished())
            done->deleteLater();
        else
            connect(done, &QThread::finished, done, &QObject::deleteLater);
    }
    mailThread = nullptr;
    stopRequested = false;
    // A stopped report ends without a message, whatever bResult says.
    if (stopped)
        return;
    IBugReportView* view = static_cast<IBugReportView*>(Operator);
    // Compared as a bare address before any call through it, so a dialog replaced since the send
    // is not touched.
    const bool ours = view && view == reportView;
    if (bResult) {
        if (ours) {
            removePath(strPath);
            view->setSending(false);
        }
        emit SglMessage(tr("Information"), tr("Bug report sent successfully."));
        return;
    }
    if (ours)
        view->setSending(false);
    // A failure is reported even when the archive has already gone with the attempt.
    // The user reads the translated sentence; the technical reason is for the log.
    if (!why.isEmpty() && g_runLog)
        g_runLog->write(CTextLog::Error, QStringLiteral("Bug report sending failed: ") + why, true);
    emit SglMessage(tr("Bug report"), tooLarge ? why : tr("Failed. Bug report sending failed. Pplease try again."));
}

void TPartModel::SltLimitStop(void* /*Operator*/) {}

void TPartModel::SltProgress(qint64 bytesHandled, qint64 bytesTotal, void* Operator)
{
    if (bytesTotal == 0)
        return;
    // Multiplied before dividing, as the integer quotient alone would stay 0 until the end: 512 of
    // 2048 bytes gives 51200 / 2048 = 25.
    const int percent = int(bytesHandled * 100 / bytesTotal);
    IBugReportView* view = static_cast<IBugReportView*>(Operator);
    if (view && view == reportView) {
        qDebug() << "-----------------------------value: " << percent;
        view->setProgress(percent);
    }
}
