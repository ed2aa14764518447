#include "views/ControllerLink.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QObject>

#include <type_traits>
#include <utility>

#if __has_include("controller/Controller.h")
#include "controller/Controller.h"
#include "views/CTableItem.h"
#define LUMARIS_HAS_CONTROLLER 1
#else
#define LUMARIS_HAS_CONTROLLER 0
#endif

// The controller grows call by call; each call here goes to it once it offers that member,
// and otherwise does what the view needs on its own.
#define VIEWLINK_HAS(name, call)                                                               \
    template <typename C, typename = void> struct Has_##name : std::false_type {};              \
    template <typename C> struct Has_##name<C, std::void_t<decltype(call)>> : std::true_type {}

namespace viewlink {

namespace {

#if LUMARIS_HAS_CONTROLLER
using TheController = Controller;
#else
struct TheController {};
#endif

QSize& notedSize()
{
    static QSize size;
    return size;
}

const QStringList& builtinFormats()
{
    static const QStringList formats = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                        QStringLiteral("*.tif"), QStringLiteral("*.tiff"), QStringLiteral("*.bmp")};
    return formats;
}

// Whole-suffix match against wildcard patterns, never a substring of the joined list.
int acceptBySuffix(const QString& path, QStringList& list, const QStringList& patterns)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return 0;
    for (const QString& pattern : patterns) {
        const QString own = pattern.startsWith(QLatin1String("*.")) ? pattern.mid(2) : pattern;
        if (own.compare(suffix, Qt::CaseInsensitive) == 0) {
            list.append(path);
            return 1;
        }
    }
    return 0;
}

VIEWLINK_HAS(instance, C::instance());
VIEWLINK_HAS(itemSize, std::declval<C&>().itemSize());
VIEWLINK_HAS(selectedCount, std::declval<C&>().selectedCount());
VIEWLINK_HAS(allItems, std::declval<C&>().allItems().size());
VIEWLINK_HAS(isAdding, std::declval<C&>().isAdding());
VIEWLINK_HAS(supportedFormats, QStringList(std::declval<C&>().supportedFormats()));
VIEWLINK_HAS(addPhotos, int(std::declval<C&>().addPhotos(std::declval<const QStringList&>())));
VIEWLINK_HAS(deleteSelected, std::declval<C&>().deleteSelected());
VIEWLINK_HAS(deleteAll, std::declval<C&>().deleteAll());
VIEWLINK_HAS(showOutputSettingView, std::declval<C&>().showOutputSettingView(std::declval<QWidget*>()));
VIEWLINK_HAS(SltShowVivanto, std::declval<C&>().SltShowVivanto(std::declval<const QModelIndex&>()));
VIEWLINK_HAS(outputPath, QString(std::declval<C&>().outputPath()));
VIEWLINK_HAS(checkNewVersionAtStart, std::declval<C&>().checkNewVersionAtStart());
VIEWLINK_HAS(SltLensCorrectBtn, std::declval<C&>().SltLensCorrectBtn(true));
VIEWLINK_HAS(SltFaceEnhanceBtn, std::declval<C&>().SltFaceEnhanceBtn(true));
VIEWLINK_HAS(SltEyesEnhanceBtn, std::declval<C&>().SltEyesEnhanceBtn(true));
VIEWLINK_HAS(setSliderValue, std::declval<C&>().setSliderValue(1, 1));
VIEWLINK_HAS(raisePreviewFrame, std::declval<C&>().raisePreviewFrame());
VIEWLINK_HAS(updateLensCorrectAction, std::declval<C&>().updateLensCorrectAction());
VIEWLINK_HAS(totalSourceSize, qint64(std::declval<C&>().totalSourceSize()));
VIEWLINK_HAS(currentItem, std::declval<C&>().currentItem()->previewPath());
VIEWLINK_HAS(selectedItems, std::declval<C&>().selectedItems().value(0)->previewPath());
VIEWLINK_HAS(allItemsPreview, std::declval<C&>().allItems().value(0)->previewPath());
VIEWLINK_HAS(exportAll, std::declval<C&>().exportAll());
VIEWLINK_HAS(exportSelected, std::declval<C&>().exportSelected(1));
VIEWLINK_HAS(closePreviewFrameFlag, std::declval<C&>().closePreviewFrame(false));
VIEWLINK_HAS(closePreviewFrame, std::declval<C&>().closePreviewFrame());

template <typename C>
C* controller()
{
    if constexpr (Has_instance<C>::value)
        return C::instance();
    else
        return nullptr;
}

template <typename C = TheController>
QObject* controllerObjectT()
{
    if constexpr (std::is_base_of_v<QObject, C>)
        return controller<C>();
    else
        return nullptr;
}

// Calls `f(controller)` when the member exists, else returns `otherwise`.
#define VIEWLINK_CALL(name, otherwise, ...)                                \
    [&]() {                                                                \
        if constexpr (Has_##name<C>::value) {                              \
            if (auto* c = controller<C>())                                 \
                return __VA_ARGS__;                                        \
        }                                                                  \
        return otherwise;                                                  \
    }()

template <typename C = TheController> QSize itemSizeT()
{
    // Before the controller has its main widget the grid's own noted size holds.
    const QSize size = VIEWLINK_CALL(itemSize, notedSize(), QSize(c->itemSize()));
    return size.isValid() ? size : notedSize();
}
template <typename C = TheController> int selectedCountT() { return VIEWLINK_CALL(selectedCount, 0, int(c->selectedCount())); }
template <typename C = TheController> int itemCountT() { return VIEWLINK_CALL(allItems, 0, int(c->allItems().size())); }
template <typename C = TheController> bool isAddingT() { return VIEWLINK_CALL(isAdding, false, bool(c->isAdding())); }
template <typename C = TheController> QStringList formatsT()
{
    return VIEWLINK_CALL(supportedFormats, builtinFormats(), QStringList(c->supportedFormats()));
}
template <typename C = TheController> int addPhotosT(const QStringList& files)
{
    return VIEWLINK_CALL(addPhotos, 0, int(c->addPhotos(files)));
}
template <typename C = TheController> QString outputPathT()
{
    return VIEWLINK_CALL(outputPath, QString(), QString(c->outputPath()));
}

#define VIEWLINK_VOID(fn, name, params, ...)                  \
    template <typename C = TheController> void fn params         \
    {                                                         \
        if constexpr (Has_##name<C>::value)                   \
            if (auto* c = controller<C>())                    \
                c->__VA_ARGS__;                               \
    }

VIEWLINK_VOID(deleteSelectedT, deleteSelected, (), deleteSelected())
VIEWLINK_VOID(deleteAllT, deleteAll, (), deleteAll())
VIEWLINK_VOID(showOutputT, showOutputSettingView, (QWidget* caller), showOutputSettingView(caller))
VIEWLINK_VOID(showVivantoT, SltShowVivanto, (const QModelIndex& index), SltShowVivanto(index))
VIEWLINK_VOID(checkVersionT, checkNewVersionAtStart, (), checkNewVersionAtStart())
VIEWLINK_VOID(lensT, SltLensCorrectBtn, (bool on), SltLensCorrectBtn(on))
VIEWLINK_VOID(faceT, SltFaceEnhanceBtn, (bool on), SltFaceEnhanceBtn(on))
VIEWLINK_VOID(eyesT, SltEyesEnhanceBtn, (bool on), SltEyesEnhanceBtn(on))
VIEWLINK_VOID(sliderT, setSliderValue, (int position, int value), setSliderValue(position, value))
VIEWLINK_VOID(raiseT, raisePreviewFrame, (), raisePreviewFrame())
VIEWLINK_VOID(lensActionT, updateLensCorrectAction, (), updateLensCorrectAction())

template <typename C = TheController> qint64 totalSizeT()
{
    return VIEWLINK_CALL(totalSourceSize, qint64(0), qint64(c->totalSourceSize()));
}

template <typename C = TheController> bool summaryT(int exportMode, bool fromEditPage, QString* path)
{
    if constexpr (Has_currentItem<C>::value && Has_selectedItems<C>::value && Has_allItemsPreview<C>::value &&
                  Has_selectedCount<C>::value) {
        C* c = controller<C>();
        if (!c)
            return false;
        const auto* item = [&]() -> decltype(c->currentItem()) {
            if (exportMode == 1 && fromEditPage)
                return c->currentItem();
            if (exportMode == 1)
                return c->selectedCount() == 1 ? c->selectedItems().value(0) : nullptr;
            const auto all = c->allItems();
            return all.size() == 1 ? all.value(0) : nullptr;
        }();
        if (!item)
            return false;
        *path = item->previewPath();
        return true;
    } else {
        (void)exportMode, (void)fromEditPage, (void)path;
        return false;
    }
}

VIEWLINK_VOID(exportAllT, exportAll, (), exportAll())
VIEWLINK_VOID(exportSelectedT, exportSelected, (int strength), exportSelected(strength))

template <typename C = TheController> void closePreviewT()
{
    if constexpr (Has_closePreviewFrameFlag<C>::value) {
        if (auto* c = controller<C>())
            c->closePreviewFrame(false);
    } else if constexpr (Has_closePreviewFrame<C>::value) {
        if (auto* c = controller<C>())
            c->closePreviewFrame();
    }
}

}  // namespace

qint64 totalSourceSize() { return totalSizeT(); }
bool summaryPreviewPath(int exportMode, bool fromEditPage, QString* path)
{
    return summaryT(exportMode, fromEditPage, path);
}
void exportAll() { exportAllT(); }
void exportSelected(int strength) { exportSelectedT(strength); }
void closePreviewFrame() { closePreviewT(); }

void noteItemSize(const QSize& size) { notedSize() = size; }
bool hasController() { return controller<TheController>() != nullptr; }
QObject* controllerObject() { return controllerObjectT(); }
QSize itemSize() { return itemSizeT(); }
int selectedCount() { return selectedCountT(); }
int itemCount() { return itemCountT(); }
bool isAdding() { return isAddingT(); }
QStringList supportedFormats() { return formatsT(); }
int acceptSupportedFile(const QString& path, QStringList& list)
{
    return acceptBySuffix(path, list, supportedFormats());
}
int addPhotos(const QStringList& files) { return addPhotosT(files); }
void deleteSelected() { deleteSelectedT(); }
void deleteAll() { deleteAllT(); }
void showOutputSettingView(QWidget* caller) { showOutputT(caller); }
void showVivanto(const QModelIndex& index) { showVivantoT(index); }
QString outputPath() { return outputPathT(); }
void checkNewVersionAtStart() { checkVersionT(); }
void lensCorrect(bool checked) { lensT(checked); }
void faceEnhance(bool checked) { faceT(checked); }
void eyesEnhance(bool checked) { eyesT(checked); }
void setSliderValue(int position, int value) { sliderT(position, value); }
void raisePreviewFrame() { raiseT(); }
void updateLensCorrectAction() { lensActionT(); }

}  // namespace viewlink
