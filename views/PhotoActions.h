#pragma once
// What the views ask of the photo workflow, and all they know of it. The controller
// implements it and hands itself to the views it makes and binds; views shown on their own
// (before start-up binds them, or in a test) are given the set that does nothing.
#include <QModelIndex>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

class CTableItem;
class QWidget;

class IPhotoActions
{
public:
    virtual ~IPhotoActions() = default;

    // The photo list and the grid.
    /** The grid cell size (invalid while there is no main widget). */
    virtual QSize itemSize() = 0;
    virtual QVector<CTableItem*> allItems() const = 0;
    virtual QVector<CTableItem*> selectedItems() const = 0;
    /** The photo the enhancement view shows, or null. */
    virtual CTableItem* currentItem() const = 0;
    virtual int selectedCount() const = 0;
    virtual bool isAdding() const = 0;
    /** The file patterns the engine reads ("*.jpg", ...). */
    virtual QStringList supportedFormats() const = 0;
    /** 0 when the add started, -1 when it did not (one still runs). */
    virtual int addPhotos(const QStringList& paths) = 0;
    /** The files and folders of a drop, as addPhotos; a folder adds its own supported
     *  files (not those of its subfolders), listed by the add worker. */
    virtual int addDroppedPhotos(const QStringList& paths) = 0;
    virtual void deleteSelected() = 0;
    virtual void deleteAll() = 0;
    virtual void SltShowVivanto(const QModelIndex& index) = 0;
    virtual void checkNewVersionAtStart() = 0;

    // The enhancement view.
    virtual void SltLensCorrectBtn(bool on) = 0;
    virtual void SltFaceEnhanceBtn(bool on) = 0;
    virtual void SltEyesEnhanceBtn(bool on) = 0;
    virtual void setSliderValue(int position, int value) = 0;
    virtual void raisePreviewFrame() = 0;
    virtual void updateLensCorrectAction() = 0;

    // Output.
    virtual void showOutputSettingView(QWidget* caller) = 0;
    virtual QString outputPath() const = 0;
    virtual qint64 totalSourceSize() const = 0;
    virtual void exportAll() = 0;
    virtual void exportSelected(int unused) = 0;
    /** With `hideOnly` the enhancement view's frame is hidden instead of closed. */
    virtual void closePreviewFrame(bool hideOnly) = 0;
};

/** The set that does nothing: nothing listed, nothing started. Lives for the program. */
IPhotoActions& noPhotoActions();

/** The grid cell size: that of `actions`, else the one the main widget noted last. */
QSize gridItemSize(IPhotoActions& actions);
void noteGridItemSize(const QSize& size);
