// The program's built-in pictures (resource prefix "/Norvale/Resources"): edition logos with
// "Logo.xml", the enhancement view's icons, the splash logo and the small animations.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QXmlStreamWriter>

#include "Draw.h"
#include "GifWriter.h"
#include "Skin.h"

namespace skingen {
namespace {

// Rectangles of the edition's pictures in "Skin_logo.png" (874 × 524).
const QSize kLogoSheet(874, 524);
const QRect kLogoRect(5, 40, 240, 310);
const QRect kIconRect(300, 40, 222, 226);
const QRect kBrandRect(520, 40, 314, 283);

QImage logoSheet(const Theme& t)
{
    QImage sheet = blankImage(kLogoSheet);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Logo: the mark above the name.
    const int markSide = 190;
    p.drawImage(QPoint(kLogoRect.x() + (kLogoRect.width() - markSide) / 2, kLogoRect.y() + 10),
                appMark(t, QSize(markSide, markSide)));
    p.drawImage(QPoint(kLogoRect.x() + 15, kLogoRect.y() + 10 + markSide + 32),
                textImage(QSize(kLogoRect.width() - 30, 56), QStringLiteral("Lumaris"), t.text));
    // Icon: the mark alone; it must stay clear of the brand rectangle beside it.
    p.drawImage(kIconRect.topLeft(), appMark(t, QSize(kIconRect.width() - 4, kIconRect.height())));
    p.drawImage(kBrandRect.topLeft(), brandMark(t, kBrandRect.size()));
    return sheet;
}

QByteArray logoXml()
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Skin"));
    const QStringList levels = {QStringLiteral("System"), QStringLiteral("Brand"),
                                QStringLiteral("Language"), QStringLiteral("Edition")};
    const QStringList names = {QStringLiteral("Win"), QStringLiteral("Norvale"),
                               QStringLiteral("ml"), QStringLiteral("KQ")};
    for (int i = 0; i < levels.size(); ++i) {
        w.writeStartElement(levels[i]);
        w.writeAttribute(QStringLiteral("name"), names[i]);
    }
    auto rect = [&w](const QString& tag, const QRect& r) {
        w.writeStartElement(tag);
        w.writeAttribute(QStringLiteral("x"), QString::number(r.x()));
        w.writeAttribute(QStringLiteral("y"), QString::number(r.y()));
        w.writeAttribute(QStringLiteral("width"), QString::number(r.width()));
        w.writeAttribute(QStringLiteral("height"), QString::number(r.height()));
        w.writeEndElement();
    };
    rect(QStringLiteral("logo"), kLogoRect);
    rect(QStringLiteral("icon"), kIconRect);
    rect(QStringLiteral("brand"), kBrandRect);
    for (int i = 0; i < levels.size(); ++i)
        w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

struct Output {
    QStringList files;  // relative to the built-in folder, for the resource list
    QString dir;
    QString* error;

    bool image(const QString& rel, const QImage& img, const char* format = nullptr)
    {
        const QString path = dir + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!img.save(path, format)) {
            if (error) *error = QStringLiteral("cannot write ") + path;
            return false;
        }
        files.append(rel);
        return true;
    }
    bool data(const QString& rel, const QByteArray& bytes)
    {
        const QString path = dir + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            if (error) *error = QStringLiteral("cannot write ") + path;
            return false;
        }
        files.append(rel);
        return true;
    }
    bool gif(const QString& rel, const QList<QImage>& frames, int delayCs)
    {
        const QString path = dir + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!writeGif(path, frames, delayCs, error))
            return false;
        files.append(rel);
        return true;
    }
};

QByteArray resourceList(const QStringList& files)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeDTD(QStringLiteral("<!DOCTYPE RCC>"));
    w.writeStartElement(QStringLiteral("RCC"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("qresource"));
    w.writeAttribute(QStringLiteral("prefix"), QStringLiteral("/Norvale/Resources"));
    for (const QString& f : files)
        w.writeTextElement(QStringLiteral("file"), f);
    w.writeEndElement();
    w.writeEndElement();
    return out;
}

}  // namespace

bool writeBuiltin(const QString& dir, QString* error)
{
    const Theme t = styleOneTheme();
    Output out{{}, dir, error};
    const QSize feature(76, 76);  // 38 × 38 design, drawn at double size
    const bool ok =
        out.image(QStringLiteral("Edition/win/Skin_logo.png"), logoSheet(t)) &&
        out.data(QStringLiteral("Edition/win/Logo.xml"), logoXml()) &&
        out.image(QStringLiteral("img/Lumaris.png"), wordmark(t, QSize(384, 72), t.text)) &&
        out.image(QStringLiteral("img/Zoom in.png"), zoomIcon(t, QSize(32, 32), true)) &&
        out.image(QStringLiteral("img/Zoom out.png"), zoomIcon(t, QSize(32, 32), false)) &&
        out.image(QStringLiteral("img/AIEnhance-active.png"), featureIcon(t, feature, Feature::AIEnhance, true)) &&
        out.image(QStringLiteral("img/Lens Correction.png"), featureIcon(t, feature, Feature::LensCorrection, false)) &&
        out.image(QStringLiteral("img/Lens Correction-active.png"), featureIcon(t, feature, Feature::LensCorrection, true)) &&
        out.image(QStringLiteral("img/FaceEnhance.png"), featureIcon(t, feature, Feature::FaceEnhance, false)) &&
        out.image(QStringLiteral("img/FaceEnhance-active.png"), featureIcon(t, feature, Feature::FaceEnhance, true)) &&
        out.image(QStringLiteral("img/Enlarge Eyes.png"), featureIcon(t, feature, Feature::EnlargeEyes, false)) &&
        out.image(QStringLiteral("img/Enlarge Eyes-active.png"), featureIcon(t, feature, Feature::EnlargeEyes, true)) &&
        out.image(QStringLiteral("img/Out Put.png"), featureIcon(t, feature, Feature::Output, true)) &&
        out.image(QStringLiteral("img/loading.png"), loadingBand(t, QSize(512, 80))) &&
        out.image(QStringLiteral("img/hand shank.png"), sliderHandle(t, QSize(8, 80))) &&
        out.image(QStringLiteral("img/ruler.png"), ruler(t, QSize(800, 60))) &&
        out.image(QStringLiteral("img/combox_white_down.png"), chevron(QSize(32, 32), true, Qt::white)) &&
        out.image(QStringLiteral("img/combox_white_right.png"), chevron(QSize(32, 32), false, Qt::white)) &&
        out.gif(QStringLiteral("img/outputloading.gif"),
                spinnerFrames(QSize(40, 40), 12, Qt::white, t.accent), 6) &&
        out.image(QStringLiteral("logo.ico"), appMark(t, QSize(64, 64)), "ICO");
    if (!ok)
        return false;
    const QStringList files = out.files;
    return out.data(QStringLiteral("builtin.qrc"), resourceList(files));
}

}  // namespace skingen
