// The controller's calls into the windows. Each does nothing while its window does not
// exist, so the flows also run without any window.
#include "controller/Controller.h"

#include <QImage>

#include "views/CTableItem.h"

bool Controller::openPreviewView(CTableItem* item)
{
    // Without the enhancement view a preview still runs when the working image loads.
    return item && !QImage(item->imagePath()).isNull();
}

bool Controller::isPreviewShownAndIdle() const { return false; }
void Controller::showPreviewLoading(int) {}
void Controller::closeMask(const QString&) {}
void Controller::updateFrameActions() {}
void Controller::setBeforeImage(const QString&) {}
void Controller::changeSkinPart(const QString&) {}
void Controller::showLoading() {}
void Controller::hideLoading() {}
void Controller::showEmptyList() {}
void Controller::closePreviewFrame() {}
void Controller::setLensCorrectionAvailable(bool) {}
bool Controller::isExportPageShown() const { return false; }
void Controller::beginExportPage() {}
void Controller::showExportProgress(int, int, bool) {}
void Controller::endExportPage(bool) {}
void Controller::closeExportPage() {}
void Controller::setTitleButtonsEnabled(bool) {}
