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

/** One half of the splitter. The two halves differ only in which side they stand on: the
 *  before half shows the left part of its picture and its caption at the left, the after
 *  half the right part and its caption at the right. */
class PreviewPane : public QWidget
{
public:
    enum class Side { Before, After };

    PreviewPane(QWidget* parent, const QString& path, Side side);

    void setPicture(const QString& path);
    void rescale();
    QString picturePath() const { return m_path; }
    QImage picture() const { return m_picture; }
    /** Where the caption is drawn, for a pane of this size. */
    QRect captionBand() const;

protected:
    void paintEvent(QPaintEvent* event) override;

    QString m_path;
    QWidget* m_reference = nullptr;
    QImage m_picture;

private:
    bool isBefore() const { return m_sideKind == Side::Before; }
    /** The rectangle of the picture this pane shows, in picture coordinates. */
    QRect visiblePart() const;
    void paintPart(const QRect& paneRect);
    QString captionText() const;
    void drawCaption(QPainter& painter, const QRectF& rect);

    Side m_sideKind;
    QString m_side;   // "left" or "right": the cache file name and the log texts follow it
};

/** The unprocessed half, left of the divider. */
class LeftWidget : public PreviewPane
{
public:
    LeftWidget(QWidget* parent, const QString& path);
};

/** The enhanced half, right of the divider. */
class RightWidget : public PreviewPane
{
public:
    RightWidget(QWidget* parent, const QString& path);
};
