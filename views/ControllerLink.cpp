#include "views/ControllerLink.h"

#if __has_include("controller/Controller.h")
#include "controller/Controller.h"
#define LUMARIS_HAS_CONTROLLER 1
#else
#define LUMARIS_HAS_CONTROLLER 0
#endif

#include <QFileInfo>

namespace viewlink {

namespace {
QSize& notedSize()
{
    static QSize size;
    return size;
}
}  // namespace

void noteItemSize(const QSize& size) { notedSize() = size; }

#if LUMARIS_HAS_CONTROLLER

bool hasController() { return true; }
QObject* controllerObject() { return Controller::instance(); }
QSize itemSize() { return Controller::instance()->itemSize(); }
int selectedCount() { return Controller::instance()->selectedCount(); }
int itemCount() { return int(Controller::instance()->allItems().size()); }
bool isAdding() { return Controller::instance()->isAdding(); }
QStringList supportedFormats() { return Controller::instance()->supportedFormats(); }
int acceptSupportedFile(const QString& path, QStringList& list)
{
    return Controller::instance()->acceptSupportedFile(path, list);
}
int addPhotos(const QStringList& files) { return Controller::instance()->addPhotos(files); }
void deleteSelected() { Controller::instance()->deleteSelected(); }
void deleteAll() { Controller::instance()->deleteAll(); }
void showOutputSettingView(QWidget* caller) { Controller::instance()->showOutputSettingView(caller); }
void showVivanto(const QModelIndex& index) { Controller::instance()->SltShowVivanto(index); }
QString outputPath() { return Controller::instance()->outputPath(); }
void checkNewVersionAtStart() { Controller::instance()->checkNewVersionAtStart(); }
void lensCorrect(bool checked) { Controller::instance()->SltLensCorrectBtn(checked); }
void faceEnhance(bool checked) { Controller::instance()->SltFaceEnhanceBtn(checked); }
void eyesEnhance(bool checked) { Controller::instance()->SltEyesEnhanceBtn(checked); }
void setSliderValue(int position, int value) { Controller::instance()->setSliderValue(position, value); }
void raisePreviewFrame() { Controller::instance()->raisePreviewFrame(); }
void updateLensCorrectAction() { Controller::instance()->updateLensCorrectAction(); }

#else

bool hasController() { return false; }
QObject* controllerObject() { return nullptr; }
QSize itemSize() { return notedSize(); }
int selectedCount() { return 0; }
int itemCount() { return 0; }
bool isAdding() { return false; }
QStringList supportedFormats()
{
    return {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
            QStringLiteral("*.tif"), QStringLiteral("*.tiff"), QStringLiteral("*.bmp")};
}
int acceptSupportedFile(const QString& path, QStringList& list)
{
    // Whole-suffix match, never a substring of the joined patterns.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return 0;
    for (const QString& pattern : supportedFormats()) {
        if (pattern.mid(2).compare(suffix, Qt::CaseInsensitive) == 0) {
            list.append(path);
            return 1;
        }
    }
    return 0;
}
int addPhotos(const QStringList&) { return 0; }
void deleteSelected() {}
void deleteAll() {}
void showOutputSettingView(QWidget*) {}
void showVivanto(const QModelIndex&) {}
QString outputPath() { return QString(); }
void checkNewVersionAtStart() {}
void lensCorrect(bool) {}
void faceEnhance(bool) {}
void eyesEnhance(bool) {}
void setSliderValue(int, int) {}
void raisePreviewFrame() {}
void updateLensCorrectAction() {}

#endif

}  // namespace viewlink
