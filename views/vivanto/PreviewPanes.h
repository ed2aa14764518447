#pragma once
// The two halves of the enhancement view's splitter. Each keeps its picture at the size of
// the whole splitter, so the unprocessed left part and the enhanced right part line up as
// the divider moves; each keeps a scaled copy in the temporary picture folder for rescaling.
#include <QImage>
#include <QString>
#include <QWidget>

/** Folder of the panes' scaled copies (ends with a separator): the per-user temporary
 *  picture folder, or the one set by setPreviewCacheFolder. */
QString previewCacheFolder();
/** Points the panes' copies into `folder` (the controller's temporary picture folder, or a
 *  test's); an empty path restores the default. */
void setPreviewCacheFolder(const QString& folder);

class PreviewPane : public QWidget
{
public:
    /** side is "left" or "right": the cache file name and the log texts follow it. */
    PreviewPane(QWidget* parent, const QString& path, const QString& side);

    void setPicture(const QString& path);
    void rescale();
    QString picturePath() const { return m_path; }
    QImage picture() const { return m_picture; }

protected:
    /** The rectangle of the picture this pane shows, in picture coordinates. */
    virtual QRect visiblePart() const = 0;
    void paintPart(const QRect& paneRect);

    QString m_path;
    QWidget* m_reference = nullptr;
    QImage m_picture;
    QString m_side;
};

class LeftWidget : public PreviewPane
{
public:
    LeftWidget(QWidget* parent, const QString& path);
    /** Where the caption is drawn, for a pane of this size. */
    QRect captionBand() const;

protected:
    QRect visiblePart() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString captionText() const;
    void drawCaption(QPainter& painter, const QRectF& rect);
};

class RightWidget : public PreviewPane
{
public:
    RightWidget(QWidget* parent, const QString& path);

protected:
    QRect visiblePart() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString captionText() const;
    void drawCaption(QPainter& painter, const QRectF& rect);
};
