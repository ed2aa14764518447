// Lumaris entry: edition, single instance, settings and skin, splash, main frame, event loop.
#include "app/ControllerBinding.h"
#include "app/GuiStallWatch.h"
#include "app/MyApplication.h"
#include "app/MyFrame.h"
#include "app/StartUp.h"
#include "common/GraphicsDriversAtExit.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "views/PhotoActions.h"
#include "views/dialogs/SplashScreenView.h"
#include "views/dialogs/UpdateServices.h"
#include "views/main/PhotoInfoWidget.h"

#include <QIcon>

#include <optional>

namespace {

constexpr int kSecondSplashWaitMs = 5000;
constexpr int kFadeInMs = 1000;
constexpr int kHandOverTimeoutMs = 5000;

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(keepGraphicsDriversAtExit)

int main(int argc, char** argv)
{
    // The web engine keeps its sandbox: as root the statistics visits are skipped instead.
    createApplicationData();
    if (handleCounterCommand(argc, argv))
        return 0;

    MyApplication app(g_appData ? g_appData->appId : QString(), argc, argv);
    if (!app.lockProblem().isEmpty()) {
        tellInstanceLockProblem(app.lockPath(), app.lockProblem());
        return 1;
    }
    if (app.isRunning()) {
        app.sendMessage(handOverMessage(app.arguments()), kHandOverTimeoutMs);
        return 0;
    }
    if (!app.initialize())
        return 0;
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Norvale/Resources/logo.ico")));

    MySplashScreenView splash(nullptr, Qt::FramelessWindowHint);
    // Made before the controller, which binds itself to it (bindController).
    auto* mainWidget = new PhotoInfoWidget(noPhotoActions(), nullptr, Qt::WindowFlags());
    app.setMainWidget(mainWidget);
    centreOnScreen(&splash);
    splash.show();
    waitOneWholeSecond();

    MyFrame frame(mainWidget, nullptr,
                  CAbstractFrame::MainFrameHint | CAbstractFrame::ResizableHint | CAbstractFrame::CloseHint |
                      CAbstractFrame::MaximizeHint | CAbstractFrame::MinimizeHint,
                  QPixmap(), 0);
    installUpdateServices();   // before the controller's service object starts them
    bindController(mainWidget, &frame);
    app.setActivationWindow(frame.topWidget());
    mainWidget->adjustAddButton();

    processEventsFor(kSecondSplashWaitMs);
    splash.setProgress(100);
    fadeIn(&frame, kFadeInMs);
    frame.show();
    splash.Close();
    // Here, before the window manager has placed the window: Qt knows its place until then.
    tellAboutDamagedSettings(mainWidget);
    mainWidget->checkNewVersion();
    int code = 0;
    {
        // Only for diagnosis and the window tests: a watch thread costs wake-ups in every run.
        std::optional<GuiStallWatch> stallWatch;
        if (qEnvironmentVariableIsSet("LUMARIS_STALL_LOG_MS"))
            stallWatch.emplace();
        code = app.exec();
    }
    releaseController();
    return code;
}
