#pragma once
// One photo of the list: its files, the strength the user chose and its check state.
// Records are shared by pointer between the controller, the list model and the workers.
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <atomic>

class CTableItem
{
public:
    CTableItem();
    virtual ~CTableItem();

    CTableItem(const CTableItem&) = delete;
    CTableItem& operator=(const CTableItem&) = delete;

    QString fileName() const { return m_fileName; }
    void setFileName(QString name) { m_fileName = std::move(name); }
    QString filePath() const { return m_filePath; }
    void setFilePath(QString path) { m_filePath = std::move(path); }
    QString previewPath() const { return m_previewPath; }
    void setPreviewPath(QString path) { m_previewPath = std::move(path); }
    /** The size of the picture at previewPath, kept with it by whoever writes that picture:
     *  an export sizes by it without reading the file. */
    QSize previewSize() const { return m_previewSize; }
    void setPreviewSize(QSize size) { m_previewSize = size; }
    QString imagePath() const { return m_imagePath; }
    void setImagePath(QString path) { m_imagePath = std::move(path); }

    QString thumbnailPath() const { return m_thumbnailPath; }
    /** Stores the path and loads the picture of that file (null when it cannot be read).
     *  The picture is kept as a QImage so that a worker may fill a new record. */
    void setThumbnailPath(QString path);
    /** Reads the thumbnail file again, after a preview has rewritten it. */
    void reloadThumbnail();
    /** The thumbnail for painting; GUI thread only (a pixmap is made from the picture). */
    QPixmap thumbnail() const;
    QImage thumbnailImage() const { return m_thumbnail; }

    int aiValue() const { return m_aiValue.load(); }
    void setAiValue(int value) { m_aiValue.store(value); }
    int sliderPos() const { return m_sliderPos.load(); }
    void setSliderPos(int pos) { m_sliderPos.store(pos); }
    int checkState() const { return m_checkState.load(); }
    void setCheckState(int state) { m_checkState.store(state); }

    bool faceEnhance() const { return m_faceEnhance; }
    void setFaceEnhance(bool on) { m_faceEnhance = on; }
    bool eyesEnlarge() const { return m_eyesEnlarge; }
    void setEyesEnlarge(bool on) { m_eyesEnlarge = on; }

private:
    QString m_fileName;
    QString m_filePath;
    QString m_previewPath;
    QSize m_previewSize;
    QString m_thumbnailPath;
    QString m_imagePath;
    std::atomic<int> m_aiValue{10};
    std::atomic<int> m_sliderPos{1000};
    QImage m_thumbnail;
    std::atomic<int> m_checkState{0};
    bool m_faceEnhance = false;
    bool m_eyesEnlarge = false;
};
