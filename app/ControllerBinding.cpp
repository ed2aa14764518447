// Controller binding at start-up.
#include "app/ControllerBinding.h"

#include "app/MyFrame.h"
#include "controller/Controller.h"
#include "views/main/PhotoInfoWidget.h"

void bindController(PhotoInfoWidget* widget, MyFrame* frame)
{
    Controller* controller = Controller::instance();
    // The grid, the enhancement view's opening and the export page; the engine service
    // object (kept for the run) is made here when there is none yet.
    controller->setMainWidget(widget);
    if (!frame)
        return;
    controller->setMainFrame(frame, widget ? frame->settingsMenu() : nullptr);
    QObject::connect(controller, &Controller::SglTitleButtonsEnabled, frame, &MyFrame::setTitleButtonsEnabled);
    QObject::connect(controller, &Controller::SglAutoCorrectDisabled, frame, &MyFrame::setAutoCorrectDisabled);
    QObject::connect(controller, &Controller::SglFeatureActionsChanged, frame, &MyFrame::syncFeatureActions);
}

void releaseController()
{
    Controller::destroyInstance();
}
