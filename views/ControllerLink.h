#pragma once
// The few controller calls the main views make, in one place. The views are built before the
// controller in some checkouts; without the controller every call is a harmless no-op.
#include <QModelIndex>
#include <QtGlobal>
#include <QSize>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace viewlink {

bool hasController();
/** The controller as a QObject (for connections), or null. */
QObject* controllerObject();

/** The grid cell size; the main widget notes its own for when no controller runs. */
QSize itemSize();
void noteItemSize(const QSize& size);
int selectedCount();
int itemCount();
bool isAdding();
QStringList supportedFormats();
int acceptSupportedFile(const QString& path, QStringList& list);
int addPhotos(const QStringList& files);
void deleteSelected();
void deleteAll();
void showOutputSettingView(QWidget* caller);
void showVivanto(const QModelIndex& index);
QString outputPath();
void checkNewVersionAtStart();

void lensCorrect(bool checked);
void faceEnhance(bool checked);
void eyesEnhance(bool checked);
void setSliderValue(int position, int value);
void raisePreviewFrame();
void updateLensCorrectAction();

// Export settings.
qint64 totalSourceSize();
/** The screen-sized before image of the one photo an export concerns, or false. */
bool summaryPreviewPath(int exportMode, bool fromEditPage, QString* path);
void exportAll();
void exportSelected(int strength);
void closePreviewFrame();

}  // namespace viewlink
