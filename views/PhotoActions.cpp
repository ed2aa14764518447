#include "views/PhotoActions.h"

namespace {

// Views on their own: nothing listed, nothing started.
class NoPhotoActions final : public IPhotoActions
{
public:
    QSize itemSize() override { return QSize(); }
    QVector<CTableItem*> allItems() const override { return {}; }
    QVector<CTableItem*> selectedItems() const override { return {}; }
    CTableItem* currentItem() const override { return nullptr; }
    int selectedCount() const override { return 0; }
    bool isAdding() const override { return false; }
    QStringList supportedFormats() const override { return {}; }
    int addPhotos(const QStringList&) override { return -1; }
    int addDroppedPhotos(const QStringList&) override { return -1; }
    void deleteSelected() override {}
    void deleteAll() override {}
    void SltShowVivanto(const QModelIndex&) override {}
    void checkNewVersionAtStart() override {}
    void SltLensCorrectBtn(bool) override {}
    void SltFaceEnhanceBtn(bool) override {}
    void SltEyesEnhanceBtn(bool) override {}
    void setSliderValue(int, int) override {}
    void raisePreviewFrame() override {}
    void updateLensCorrectAction() override {}
    void showOutputSettingView(QWidget*) override {}
    QString outputPath() const override { return QString(); }
    qint64 totalSourceSize() const override { return 0; }
    void exportAll() override {}
    void exportSelected(int) override {}
    void closePreviewFrame(bool) override {}
};

QSize& notedSize()
{
    static QSize size;
    return size;
}

}  // namespace

IPhotoActions& noPhotoActions()
{
    static NoPhotoActions none;
    return none;
}

QSize gridItemSize(IPhotoActions& actions)
{
    // Before the workflow has its main widget the grid's own noted size holds.
    const QSize size = actions.itemSize();
    return size.isValid() ? size : notedSize();
}

void noteGridItemSize(const QSize& size) { notedSize() = size; }
