#pragma once
// The two halves of the enhancement view's splitter. Each keeps its picture at the size of
// the whole splitter, so the unprocessed left part and the enhanced right part line up as
// the divider moves; each keeps a scaled copy in the temporary picture folder for rescaling.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <memory>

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
    Q_OBJECT
public:
    enum class Side { Before, After };

    PreviewPane(QWidget* parent, const QString& path, Side side);
    /** Waits for a picture being made (one picture's write, load, scale and save at most). */
    ~PreviewPane() override;

    /** Loads the picture at path, scales it to the reference's size and keeps the scaled copy
     *  in the cache folder, here and now. */
    void setPicture(const QString& path);
    /** The same work on the pane's own thread: the pane shows what it had until the new
     *  picture is in place, then tells pictureReady(). A later call supersedes an earlier one:
     *  what it replaced before its turn is never made, and a picture made meanwhile is shown
     *  only when nothing newer is, so a quick run of calls (a slider dragged) shows each
     *  picture the thread can make and ends on the last one. With `content` (a whole image
     *  file) the thread first writes it at `path` and makes the picture from it: a call
     *  replaced before its turn writes nothing either. */
    void setPictureLater(const QString& path, const QByteArray& content = QByteArray());
    /** No picture is made any more: the one being made is waited for (one picture's write,
     *  load, scale and save at most), the rest is dropped and later calls do nothing. For the
     *  end of the program, before the temporary folders are emptied. */
    void stopMaking();
    /** No picture is being made. */
    bool isPictureReady() const { return m_pending == 0; }
    /** Pictures setPictureLater has made so far (shown or not). */
    int picturesMade() const { return m_made->load(); }
    void rescale();
    QString picturePath() const { return m_path; }
    QImage picture() const { return m_picture; }
    /** Where the caption is drawn, for a pane of this size. */
    QRect captionBand() const;

signals:
    void pictureReady();

protected:
    void paintEvent(QPaintEvent* event) override;

    QString m_path;
    QWidget* m_reference = nullptr;
    QImage m_picture;

private:
    /** A picture made for the pane and where its scaled copy was kept. */
    struct Made {
        QImage picture;
        QString cache;
    };
    /** setPicture's work, on any thread: reads only its arguments. With `content`, that is
     *  written at `path` and the picture is made from it. */
    static Made makePicture(const QString& path, const QSize& target, const QString& folder, const QString& side,
                            const QByteArray& content = QByteArray());
    void place(const Made& made);

    bool isBefore() const { return m_sideKind == Side::Before; }
    /** The rectangle of the picture this pane shows, in picture coordinates. */
    QRect visiblePart() const;
    void paintPart(const QRect& paneRect);
    QString captionText() const;
    void drawCaption(QPainter& painter, const QRectF& rect);

    Side m_sideKind;
    QString m_side;   // "left" or "right": the cache file name and the log texts follow it
    // One thread: the pictures of one side are made in the order asked, and never two at
    // once write its cache file.
    QThreadPool m_maker;
    int m_asked = 0;     // pictures asked of m_maker, numbered
    int m_placed = 0;    // the number of the picture on show; an older one is never placed
    int m_pending = 0;   // asked and not yet answered
    bool m_stopped = false;
    // The number of the last picture asked, read by m_maker's thread: a picture whose number
    // it no longer is when its turn comes is not made.
    std::shared_ptr<std::atomic<int>> m_latest = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> m_made = std::make_shared<std::atomic<int>>(0);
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
