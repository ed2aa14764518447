#include "views/vivanto/PreviewPanes.h"

#include "common/FileUtils.h"
#include "common/TextLog.h"
#include "config/AppServices.h"
#include "gui/skin/DesignScale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QStandardPaths>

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

PreviewPane::PreviewPane(QWidget* parent, const QString& path, const QString& side)
    : QWidget(parent), m_path(path), m_reference(parent), m_side(side)
{
}

void PreviewPane::setPicture(const QString& path)
{
    const QString source = toNativePath(path);
    const QString folder = previewCacheFolder();
    const QString suffix = source.split(QLatin1Char('.'), Qt::KeepEmptyParts).last();
    const QSize target = m_reference ? m_reference->size() : size();

    QImage loaded(source);
    const bool ok = !loaded.isNull();
    QImage scaled = ok ? loaded.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : QImage();
    if (!ok)
        logLine(m_side == QLatin1String("left") ? QStringLiteral("left pic load faild") + path
                                                : QStringLiteral("load right pic faild") + path);
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    const QString cache = folder + m_side + QLatin1Char('.') + suffix;
    if (!scaled.save(cache, suffix.toLocal8Bit().constData(), 100))
        logLine(QStringLiteral("compress %1 pic failed, %1 pic may show wrong size").arg(m_side) + cache);
    m_path = cache;
    m_picture = ok ? scaled : QImage(cache);
}

void PreviewPane::rescale()
{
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

LeftWidget::LeftWidget(QWidget* parent, const QString& path) : PreviewPane(parent, path, QStringLiteral("left"))
{
    setStyleSheet(QStringLiteral("QWidget{ border-top-left-radius:15px;}"));
}

QString LeftWidget::captionText() const
{
    return QCoreApplication::translate("QObject", "Before");
}

QRect LeftWidget::visiblePart() const
{
    return QRect(0, 0, width(), height());
}

QRect LeftWidget::captionBand() const
{
    const int fh = QFontMetrics(captionFont()).height();
    const int top = int(height() - 2 * fh - 22 * g_scaleFactor);
    const int bottom = int(height() + 20 * g_scaleFactor);
    return QRect(QPoint(px(22), top), QPoint(px(200), bottom));
}

void LeftWidget::paintEvent(QPaintEvent* event)
{
    const int r = px(16);
    paintPart(QRect(0, 0, width() + r, height()));
    QPainter painter(this);
    // Half a caption under the divider looks broken: it shows whole or not at all.
    if (width() >= px(22) + QFontMetrics(captionFont()).horizontalAdvance(captionText()) + px(8))
        drawCaption(painter, QRectF(0, height(), 200 * g_scaleFactor, 20 * g_scaleFactor));
    painter.end();
    QWidget::paintEvent(event);
}

void LeftWidget::drawCaption(QPainter& painter, const QRectF& rect)
{
    painter.save();
    const QString text = captionText();
    const QFont font = captionFont();
    painter.setFont(font);
    const int fh = QFontMetrics(font).height();
    const qreal top = height() - 2 * fh - 22 * g_scaleFactor;
    QRectF shadow = rect, front = rect;
    shadow.setLeft(24 * g_scaleFactor);
    front.setLeft(22 * g_scaleFactor);
    shadow.setTop(top);
    front.setTop(top);
    painter.setPen(QColor(QStringLiteral("#4a4a4a")));
    painter.drawText(shadow, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.setPen(QColor(QStringLiteral("#ffffff")));
    painter.drawText(front, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

RightWidget::RightWidget(QWidget* parent, const QString& path) : PreviewPane(parent, path, QStringLiteral("right"))
{
}

QString RightWidget::captionText() const
{
    return QCoreApplication::translate("QObject", "After");
}

QRect RightWidget::visiblePart() const
{
    return QRect(m_picture.width() - width(), 0, width(), height());
}

void RightWidget::paintEvent(QPaintEvent* event)
{
    const int r = px(16);
    QRect paneRect = rect();
    paneRect.setLeft(-r);
    paintPart(paneRect);
    QPainter painter(this);
    if (width() >= px(22) + QFontMetrics(captionFont()).horizontalAdvance(captionText()) + px(8))
        drawCaption(painter, QRectF(width(), height(), 120 * g_scaleFactor, 20 * g_scaleFactor));
    painter.end();
    QWidget::paintEvent(event);
}

void RightWidget::drawCaption(QPainter& painter, const QRectF& rect)
{
    painter.save();
    const QString text = captionText();
    const QFont font = captionFont();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int fh = metrics.height();
    const int tw = metrics.horizontalAdvance(text);
    const qreal top = height() - 2 * fh - 22 * g_scaleFactor;
    QRectF shadow = rect, front = rect;
    shadow.setLeft(width() - tw - 20 * g_scaleFactor);
    front.setLeft(width() - tw - 22 * g_scaleFactor);
    shadow.setTop(top);
    front.setTop(top);
    painter.setPen(QColor(QStringLiteral("#4a4a4a")));
    painter.drawText(shadow, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.setPen(QColor(QStringLiteral("#ffffff")));
    painter.drawText(front, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}
