// The controller's dialogs (update, bug report, about), their placement, and the language
// change that retranslates every view.
#include "controller/Controller.h"

#include <QApplication>
#include <QEvent>
#include <QStackedWidget>
#include <QTimer>

#include "common/SystemUtils.h"
#include "common/TextLog.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "config/MyConfig.h"
#include "controller/TPartModel.h"
#include "gui/skin/SkinManager.h"
#include "services/update/RequestClient.h"
#include "services/update/UpdateCheck.h"
#include "views/ViewCoordinator.h"
#include "views/dialogs/BugreportView.h"
#include "views/dialogs/MyAboutView.h"
#include "views/dialogs/MyOutputSettingView.h"
#include "views/dialogs/UpdateServices.h"
#include "views/dialogs/UpdateView.h"
#include "views/main/PhotoInfoWidget.h"
#include "views/vivanto/Vivanto.h"

namespace {

// Gives null for a null pointer or for a widget of another type, so callers test the result or
// pass it on as possibly null.
PhotoInfoWidget* mainOf(QWidget* w) { return qobject_cast<PhotoInfoWidget*>(w); }

void logLine(const char* text)
{
    // Without a run log the line is dropped. The text is read as Latin-1, so it must not hold
    // other characters.
    if (g_runLog)
        g_runLog->write(CTextLog::Info, QString::fromLatin1(text));
}

}  // namespace

void Controller::runDialog(QWidget* view, const char* styleKey, const char* titleName)
{
    ViewCoordinator::runFramedDialog(view, m_mainWidget, styleKey, titleName, mainOf(m_mainWidget));
}

void Controller::showUpdateView(int mode)
{
    if (!m_updateView) {
        m_updateView = new MyUpdateView(m_mainWidget, Qt::FramelessWindowHint);
        forgetWhenDeleted(m_updateView);
        attachUpdateView(m_updateView);
        if (m_partModel)
            m_partModel->setUpdateView(m_updateView);
    }
    // A query still running keeps its page: the dialog opens without a second one.
    if (m_updateView->state() == 0) {
        // Set before the query starts, so a state set by a quick answer is not overwritten. Only
        // state 0 starts a query; in another state the dialog just opens again.
        m_updateView->setState(1);
        updateCheck().checkForUpdate(mode);
    }
    runDialog(m_updateView, "UPDATE_FRAME", "updateFrame");
}

void Controller::showBugReportView()
{
    logLine("Show bug report window");
    // Made anew for each report and without a parent, so this method owns it and deletes it at the
    // end.
    auto* view = new MyBugReportView(nullptr, Qt::FramelessWindowHint);
    view->setFileFilter(fileDialogFilter());
    // The handlers hold a guarded pointer: once the model is gone they do nothing instead of
    // calling a deleted object.
    QPointer<TPartModel> model(m_partModel);
    view->setSendHandler([model](MyBugReportView* v) {
        if (model)
            model->sendBugReport(v);
    });
    view->setStopHandler([model](MyBugReportView* v) {
        if (model)
            model->stopBugReport(v);
    });
    if (m_partModel)
        m_partModel->setBugReportView(view);
    m_bugReportView = view;

    // The view may be deleted while the dialog runs. The guard is then null, the stop call is
    // skipped and the final delete does nothing.
    QPointer<MyBugReportView> alive(view);
    runDialog(view, "BUG_FRAME", "bugReportFrame");

    // A send still running ends with the dialog; its late result finds no view.
    if (m_partModel) {
        if (alive)
            m_partModel->stopBugReport(view);
        // Both stored pointers are cleared before the delete, so neither the model nor
        // retranslateAll can reach a freed view.
        m_partModel->setBugReportView(nullptr);
    }
    m_bugReportView = nullptr;
    delete alive.data();
}

void Controller::showAboutView()
{
    logLine("Show about window");
    if (!m_aboutView) {
        m_aboutView = new MyAboutView(m_mainWidget, Qt::FramelessWindowHint);
        forgetWhenDeleted(m_aboutView);
    }
    // The view is kept between openings, so its links are brought up to date each time.
    m_aboutView->updateLinks();
    runDialog(m_aboutView, "ABOUT_FRAME", "aboutFrame");
}

void Controller::checkNewVersionAtStart()
{
    // While the first query is still out only this flag is set, and a later offerNewVersion call
    // makes the offer.
    m_versionOfferPending = true;
    if (!m_partModel || m_partModel->firstUpdateQueryDone())
        offerNewVersion();
}

bool Controller::isBusyForOffer() const
{
    return isExporting() || QApplication::activeModalWidget() || QApplication::activePopupWidget();
}

void Controller::offerNewVersion()
{
    // The flag allows one offer for each checkNewVersionAtStart; other calls end here.
    if (!m_versionOfferPending || m_shutDown)
        return;
    // Never over an export or another dialog: asked again once they have ended.
    if (isBusyForOffer()) {
        if (!m_offerRetry) {
            // Made once and repeating: it calls this method every 500 ms until the controller is
            // no longer busy.
            m_offerRetry = new QTimer(this);
            m_offerRetry->setInterval(500);
            connect(m_offerRetry, &QTimer::timeout, this, [this] { offerNewVersion(); });
        }
        m_offerRetry->start();
        return;
    }
    if (m_offerRetry)
        m_offerRetry->stop();
    // Cleared before the dialog opens, so a call arriving while the dialog runs cannot open a
    // second one.
    m_versionOfferPending = false;
    const QString latest = latestVersion();
    if (latest.isEmpty())
        return;
    const QString skipped = g_config ? g_config->skipVersion() : QString();
    const QString running = g_appData ? g_appData->version : QString();
    // Only an exact match with the skipped version is held back: with 2.1 skipped, 2.1 stays
    // silent, while a later 2.2 can be offered again.
    if (latest != skipped && compareVersions(latest, running) > 0)
        showUpdateView(1);
}

void Controller::centreOnMain(QWidget* frame)
{
    ViewCoordinator::centreOnMain(frame, mainOf(m_mainWidget));
}

// Patterns such as "*.jpg;*.png" become "Supported Files (*.jpg *.png);;" when untranslated.
QString Controller::fileDialogFilter() const
{
    // Qt splits the patterns of one filter on spaces.
    return QStringLiteral("%2 (%1);;").arg(imageFileFilter(false).replace(QLatin1Char(';'), QLatin1Char(' ')),
                                          tr("Supported Files"));
}

void Controller::changeLanguage(const QString& code)
{
    if (g_appData)
        g_appData->setLanguage(code);
    requestClientSetLanguage(code);
    const QString folder = g_config ? g_config->programDir() + QStringLiteral("Language") : QString();
    // The translators must be loaded before retranslateAll, since the views fetch their texts
    // again there.
    loadTranslators(code, folder, QStringLiteral("vivanto"));
    applyUiFont(SkinManager::instance()->styleSheet(), code);
    retranslateAll();
}

void Controller::retranslateAll()
{
    PhotoInfoWidget* widget = mainOf(m_mainWidget);
    if (widget)
        widget->retranslate();
    if (m_mainFrame)
        m_mainFrame->retranslate();
    if (m_vivanto)
        m_vivanto->retranslate();
    if (m_aboutView)
        m_aboutView->retranslate();
    if (m_bugReportView)
        m_bugReportView->retranslate();
    if (m_outputView)
        m_outputView->retranslate();
    if (m_updateView)
        m_updateView->retranslate();
    // Comes last, when the new texts are in place.
    if (widget)
        widget->adjustAddButton();
}

QSize Controller::itemSize()
{
    // Without the main widget the last known size is returned.
    if (auto* widget = mainOf(m_mainWidget))
        m_itemSize = widget->itemSize();
    return m_itemSize;
}
