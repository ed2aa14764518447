#include "views/vivanto/PreviewPanes.h"

#include "common/FileUtils.h"
#include "common/TextLog.h"
#include "config/AppServices.h"
#include "gui/skin/DesignScale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QRunnable>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>

namespace {

QString& cacheOverride()
{
    static QString folder;
    return folder;
}

void logLine(const QString& text)
{
    if (g_runLog)
        g_runLog->write(CTextLog::Info, text);
}

QFont captionFont()
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(24);
    return font;
}

// Under a temporary name and renamed: a reader never meets half a picture.
bool writeWholeFile(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

QString previewCacheFolder()
{
    // The controller names its temporary picture folder, which it empties; this default is
    // that same per-user folder (never the program folder: a user cannot write there).
    QString base = cacheOverride();
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/Pic");
    base = toNativePath(base);
    if (!base.endsWith(QDir::separator()))
        base += QDir::separator();
    return base;
}

void setPreviewCacheFolder(const QString& folder)
{
    cacheOverride() = folder;
}

PreviewPane::PreviewPane(QWidget* parent, const QString& path, Side side)
    : QWidget(parent),
      m_path(path),
      m_reference(parent),
      m_sideKind(side),
      m_side(side == Side::Before ? QStringLiteral("left") : QStringLiteral("right"))
{
    if (side == Side::Before)
        setStyleSheet(QStringLiteral("QWidget{ border-top-left-radius:15px;}"));
}

PreviewPane::~PreviewPane()
{
    m_maker.clear();
    m_maker.waitForDone();
}

PreviewPane::Made PreviewPane::makePicture(const QString& path, const QSize& target, const QString& folder,
                                           const QString& side, const QByteArray& content)
{
    const QString source = toNativePath(path);
    const QString suffix = source.split(QLatin1Char('.'), Qt::KeepEmptyParts).last();

    QImage loaded;
    if (content.isEmpty()) {
        loaded.load(source);
    } else {
        // The file is what others find of the picture; the pane needs no second read of it.
        if (!writeWholeFile(source, content))
            logLine(QStringLiteral("write %1 pic failed ").arg(side) + source);
        loaded.loadFromData(content);
    }
    const bool ok = !loaded.isNull();
    QImage scaled = ok ? loaded.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : QImage();
    if (!ok)
        logLine(side == QLatin1String("left") ? QStringLiteral("left pic load faild") + path
                                              : QStringLiteral("load right pic faild") + path);
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    const QString cache = folder + side + QLatin1Char('.') + suffix;
    if (!scaled.save(cache, suffix.toLocal8Bit().constData(), 100))
        logLine(QStringLiteral("compress %1 pic failed, %1 pic may show wrong size").arg(side) + cache);
    return Made{ok ? scaled : QImage(cache), cache};
}

void PreviewPane::place(const Made& made)
{
    m_path = made.cache;
    m_picture = made.picture;
}

void PreviewPane::setPicture(const QString& path)
{
    const QSize target = m_reference ? m_reference->size() : size();
    place(makePicture(path, target, previewCacheFolder(), m_side));
}

void PreviewPane::setPictureLater(const QString& path, const QByteArray& content)
{
    if (m_stopped)
        return;
    const QSize target = m_reference ? m_reference->size() : size();
    const int serial = ++m_asked;
    m_latest->store(serial);
    ++m_pending;
    m_maker.setMaxThreadCount(1);
    // The result comes back through the application object, which outlives the pane; the
    // pane's destructor waits for a picture being made, so no result outlives both.
    QPointer<PreviewPane> pane(this);
    m_maker.start(QRunnable::create([pane, serial, path, content, target, folder = previewCacheFolder(),
                                     side = m_side, latest = m_latest, count = m_made] {
        std::optional<Made> made;
        if (serial == latest->load()) {
            made = makePicture(path, target, folder, side, content);
            ++*count;
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [pane, serial, made] {
            if (!pane || pane->m_stopped)
                return;
            --pane->m_pending;
            // Skipped (a newer one comes after it), or older than the one on show.
            if (!made || serial <= pane->m_placed)
                return;
            pane->m_placed = serial;
            pane->place(*made);
            // The view was resized while the picture was made: it is fitted once more.
            const QSize now = pane->m_reference ? pane->m_reference->size() : pane->size();
            if (!made->picture.isNull() && made->picture.size() != now)
                pane->rescale();
            pane->update();
            emit pane->pictureReady();
        }, Qt::QueuedConnection);
    }));
}

void PreviewPane::stopMaking()
{
    m_stopped = true;
    m_latest->store(0);
    m_maker.clear();
    m_maker.waitForDone();
    m_pending = 0;   // what was asked is not coming
}

void PreviewPane::rescale()
{
    // A picture being made writes the cached copy, and is fitted to the size of its time.
    if (!isPictureReady())
        return;
    const QSize target = m_reference ? m_reference->size() : size();
    const QImage loaded(m_path);
    if (loaded.isNull() || target.isEmpty()) {
        m_picture = QImage();
        return;
    }
    // Once, straight to the size shown: no enlarged copy on the way.
    m_picture = loaded.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    logLine(QStringLiteral("%1 pane rescaled from %2x%3 to %4x%5")
                .arg(m_side)
                .arg(loaded.width())
                .arg(loaded.height())
                .arg(target.width())
                .arg(target.height()));
}

void PreviewPane::paintPart(const QRect& paneRect)
{
    if (m_picture.isNull())
        return;
    const QImage part = m_picture.copy(visiblePart());
    const int r = px(16);
    QPainter painter(this);
    painter.setBrush(QBrush(part));
    painter.setPen(Qt::transparent);
    painter.drawRoundedRect(paneRect, r, r, Qt::AbsoluteSize);
}

QRect PreviewPane::visiblePart() const
{
    if (isBefore())
        return QRect(0, 0, width(), height());
    return QRect(m_picture.width() - width(), 0, width(), height());
}

QString PreviewPane::captionText() const
{
    return isBefore() ? QCoreApplication::translate("QObject", "Before")
                      : QCoreApplication::translate("QObject", "After");
}

QRect PreviewPane::captionBand() const
{
    const int fh = QFontMetrics(captionFont()).height();
    const int top = int(height() - 2 * fh - 22 * g_scaleFactor);
    const int bottom = int(height() + 20 * g_scaleFactor);
    return QRect(QPoint(px(22), top), QPoint(px(200), bottom));
}

void PreviewPane::paintEvent(QPaintEvent* event)
{
    // Each half reaches one corner radius under the divider, so the rounded corners of the
    // picture's two parts never show at the divider.
    const int r = px(16);
    QRect paneRect = rect();
    if (isBefore())
        paneRect.setWidth(width() + r);
    else
        paneRect.setLeft(-r);
    paintPart(paneRect);
    QPainter painter(this);
    // Half a caption under the divider looks broken: it shows whole or not at all.
    if (width() >= px(22) + QFontMetrics(captionFont()).horizontalAdvance(captionText()) + px(8)) {
        const QRectF band = isBefore() ? QRectF(0, height(), 200 * g_scaleFactor, 20 * g_scaleFactor)
                                       : QRectF(width(), height(), 120 * g_scaleFactor, 20 * g_scaleFactor);
        drawCaption(painter, band);
    }
    painter.end();
    QWidget::paintEvent(event);
}

void PreviewPane::drawCaption(QPainter& painter, const QRectF& rect)
{
    painter.save();
    const QString text = captionText();
    const QFont font = captionFont();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int fh = metrics.height();
    const qreal top = height() - 2 * fh - 22 * g_scaleFactor;
    QRectF shadow = rect, front = rect;
    // The shadow lies two design pixels to the right of the text.
    if (isBefore()) {
        shadow.setLeft(24 * g_scaleFactor);
        front.setLeft(22 * g_scaleFactor);
    } else {
        const int tw = metrics.horizontalAdvance(text);
        shadow.setLeft(width() - tw - 20 * g_scaleFactor);
        front.setLeft(width() - tw - 22 * g_scaleFactor);
    }
    shadow.setTop(top);
    front.setTop(top);
    painter.setPen(QColor(QStringLiteral("#4a4a4a")));
    painter.drawText(shadow, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.setPen(QColor(QStringLiteral("#ffffff")));
    painter.drawText(front, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

LeftWidget::LeftWidget(QWidget* parent, const QString& path) : PreviewPane(parent, path, Side::Before) {}

RightWidget::RightWidget(QWidget* parent, const QString& path) : PreviewPane(parent, path, Side::After) {}
