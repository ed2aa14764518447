// Controller binding at start-up.
#include "app/ControllerBinding.h"

#include "app/MyFrame.h"
#include "controller/Controller.h"
#include "controller/TPartModel.h"
#include "views/main/PhotoInfoWidget.h"

#include <QListView>

namespace {

bool mayClose(void*)
{
    return Controller::instance()->confirmExit();
}

}  // namespace

void bindController(PhotoInfoWidget* widget, MyFrame* frame)
{
    Controller* controller = Controller::instance();
    if (!controller->partModel()) {
        // Kept for the run, like the controller itself.
        auto* service = new TPartModel(nullptr);
        service->setController(controller);
        controller->setPartModel(service);
    }
    if (widget)
        controller->setListView(widget->listView());
    if (frame) {
        frame->setCloseCallback(&mayClose, nullptr);
        if (widget)
            widget->addMenu(frame->settingsMenu());
    }
}
