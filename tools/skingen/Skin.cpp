// The skin folder: atlas with its description, colour table, style sheets, animation and
// window shadow, for each skin.
#include "Skin.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QXmlStreamWriter>

#include <algorithm>

#include "Draw.h"
#include "GifWriter.h"

namespace skingen {
namespace {

constexpr int kAtlasWidth = 1024;
constexpr int kPadding = 4;

// Design sizes ×2 (the atlas is drawn at double size). Every side is a multiple of 4 so
// the cuts come out whole at scale 1.0 and 1.5.
const QSize kTitleButton(64, 56);
const QSize kLine(4, 44);
const QSize kPopup(40, 40);
const QSize kToolbar(36, 36);  // shown at 18 design pixels: no resampling when the icon is set
const QSize kMessage(96, 96);
const QSize kListIcon(32, 32);
const QSize kDragFile(368, 368);

// The state rectangles a skinned button reads: "On" is its pointer-over picture; "Hover"
// repeats it for readers of the fifth state.
AtlasRect makeRect(const QString& tag, const QImage& image, int sameAs = -1)
{
    AtlasRect r;
    r.tag = tag;
    r.image = image;
    r.sameAs = sameAs;
    return r;
}

AtlasEntry stateEntry(const QString& part, const QString& name,
                      const std::function<QImage(ButtonState)>& draw)
{
    AtlasEntry e{part, name, {}};
    e.rects.append(makeRect(QStringLiteral("Normal"), draw(ButtonState::Normal)));
    e.rects.append(makeRect(QStringLiteral("On"), draw(ButtonState::Hover)));
    e.rects.append(makeRect(QStringLiteral("Down"), draw(ButtonState::Down)));
    e.rects.append(makeRect(QStringLiteral("Disable"), draw(ButtonState::Disable)));
    e.rects.append(makeRect(QStringLiteral("Hover"), QImage(), 1));
    return e;
}

AtlasEntry singleEntry(const QString& part, const QString& name, const QImage& image)
{
    return AtlasEntry{part, name, {makeRect(QStringLiteral("Normal"), image)}};
}

bool writeFile(const QString& path, const QByteArray& data, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        if (error) *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

bool writeImage(const QString& path, const QImage& image, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path)) {
        if (error) *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

QByteArray colorXml(const Theme& t)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Color"));
    auto entry = [&w](const QString& key, const QColor& c) {
        w.writeStartElement(key);
        w.writeAttribute(QStringLiteral("color"), hex(c));
        w.writeAttribute(QStringLiteral("R"), QString::number(c.red()));
        w.writeAttribute(QStringLiteral("G"), QString::number(c.green()));
        w.writeAttribute(QStringLiteral("B"), QString::number(c.blue()));
        w.writeEndElement();
    };
    w.writeStartElement(QStringLiteral("Successful"));
    entry(QStringLiteral("BugReportColor"), t.success);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Failed"));
    entry(QStringLiteral("BugReportColor"), t.danger);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Common"));
    entry(QStringLiteral("Window"), t.window);
    entry(QStringLiteral("Text"), t.text);
    entry(QStringLiteral("SecondaryText"), t.textDim);
    entry(QStringLiteral("Accent"), t.accent);
    entry(QStringLiteral("Placeholder"), t.placeholder);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray colorQss(const Theme& t)
{
    return QStringLiteral(
               "/* %1: accent colours of this skin. */\n"
               "QPushButton[STYLE_KEY=\"BLUE_GREEN_BTN\"] { background-color: %2; }\n"
               "QPushButton[STYLE_KEY=\"BLUE_GREEN_BTN\"]:hover { background-color: %3; }\n"
               "QPushButton[STYLE_KEY=\"BLUE_GREEN_BTN\"]:pressed { background-color: %4; }\n"
               "QProgressBar::chunk { background-color: %2; }\n")
        .arg(t.folder, hex(t.accent), hex(t.accentHover), hex(t.accentDown))
        .toUtf8();
}

QByteArray fontsQss()
{
    // %1 stands for the skin's image folder.
    return QByteArrayLiteral(
        "/* Fonts of a single widget; %1 is the folder of the skin's loose images. */\n"
        "QLabel[STYLE_KEY=\"TITLE_LABEL\"] { font-size: FONT_13px; }\n"
        "QLabel[STYLE_KEY=\"SCHEDULE\"] { font-size: FONT_13px; }\n");
}

QByteArray iconQss()
{
    return QByteArrayLiteral(
        "/* Icons of the built-in resources. */\n"
        "QComboBox::down-arrow { image: url(:/Norvale/Resources/img/combox_white_down.png); }\n");
}

}  // namespace

QList<int> drawnScales() { return {1000, 1250, 1333, 1500, 1667, 1750}; }

QList<AtlasEntry> atlasEntries(const Theme& t, double factor)
{
    // Every size below is at double size; `at` gives it at the factor.
    auto at = [factor](const QSize& s) { return QSize(int(s.width() * factor), int(s.height() * factor)); };
    const QSize titleButton = at(kTitleButton), line = at(kLine), popup = at(kPopup), toolbarIcon = at(kToolbar),
                message = at(kMessage), listIcon = at(kListIcon), dragFile = at(kDragFile);
    const double glyph = 20 * factor;
    QList<AtlasEntry> list;
    const QString common = QStringLiteral("Common"), title = QStringLiteral("title");
    auto button = [&t, titleButton, glyph](Glyph g, ButtonFlavor flavor = ButtonFlavor::Plain) {
        return [&t, g, flavor, titleButton, glyph](ButtonState st) {
            return stateButton(t, titleButton, st, g, glyph, flavor);
        };
    };
    list.append(stateEntry(common, QStringLiteral("min"), button(minimizeGlyph())));
    list.append(stateEntry(common, QStringLiteral("max"), button(maximizeGlyph())));
    list.append(stateEntry(common, QStringLiteral("exit"), button(closeGlyph(), ButtonFlavor::Close)));
    list.append(stateEntry(common, QStringLiteral("restore"), button(restoreGlyph())));
    list.append(stateEntry(common, QStringLiteral("setting"), button(menuGlyph())));

    list.append(stateEntry(title, QStringLiteral("settings"), button(gearGlyph())));
    list.append(stateEntry(title, QStringLiteral("help"), button(helpGlyph())));
    list.append(stateEntry(title, QStringLiteral("feedback"), button(feedbackGlyph())));
    auto badge = [&t, titleButton](const QColor& brand, QChar letter) {
        return [&t, brand, letter, titleButton](ButtonState st) {
            return gpuBadge(t, titleButton, st, brand, letter);
        };
    };
    list.append(stateEntry(title, QStringLiteral("nvidia"), badge(QColor("#76b900"), QLatin1Char('N'))));
    list.append(stateEntry(title, QStringLiteral("amd"), badge(QColor("#ed1c24"), QLatin1Char('A'))));
    list.append(stateEntry(title, QStringLiteral("intel"), badge(QColor("#0071c5"), QLatin1Char('i'))));
    list.append(singleEntry(title, QStringLiteral("line"), separatorLine(t, line)));

    list.append(stateEntry(QStringLiteral("Popup"), QStringLiteral("Attachment"),
                           [&t, popup](ButtonState st) { return attachmentButton(t, popup, st); }));
    list.append(singleEntry(QStringLiteral("Popup"), QStringLiteral("Yes"), checkMark(t, popup)));

    const QString toolbar = QStringLiteral("Toolbar");
    list.append(singleEntry(toolbar, QStringLiteral("Addfiles"), addFilesIcon(t, toolbarIcon)));
    list.append(singleEntry(toolbar, QStringLiteral("Output"), outputIcon(t, toolbarIcon)));
    list.append(singleEntry(toolbar, QStringLiteral("Example-p"), exampleIcon(t, toolbarIcon)));
    list.append(singleEntry(toolbar, QStringLiteral("Add-p"), addIcon(t, toolbarIcon)));

    list.append(singleEntry(QStringLiteral("Message"), QStringLiteral("MsgCleanUp"),
                            cleanUpPicture(t, message)));

    const QString listView = QStringLiteral("ListView");
    list.append(singleEntry(listView, QStringLiteral("ThumbnailA"), thumbnailIcon(t, listIcon)));
    for (const bool highlighted : {true, false}) {
        AtlasEntry e{listView, highlighted ? QStringLiteral("OpOpenPath") : QStringLiteral("OpenPath"),
                     {}};
        const int frames = 4;
        for (int i = 0; i < frames; ++i)
            e.rects.append(makeRect(QStringLiteral("Frame%1").arg(i + 1),
                                    folderFrame(t, listIcon, i, frames, highlighted)));
        list.append(e);
    }

    list.append(singleEntry(QStringLiteral("Other"), QStringLiteral("s-Dragfile"),
                            dragFilePlaceholder(t, dragFile)));
    return list;
}

// The sheet of `width` x `height` with every picture drawn where it was placed; pictures that
// share another's place are not drawn again.
QImage paintSheet(const QList<AtlasEntry>& entries, int width, int height)
{
    QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter p(&sheet);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const AtlasEntry& e : entries)
        for (const AtlasRect& rect : e.rects)
            if (rect.sameAs < 0)
                p.drawImage(rect.placed.topLeft(), rect.image);
    return sheet;
}

QImage packAtlas(QList<AtlasEntry>& entries, int width)
{
    // Shelf packing, tallest pictures first; the description keeps document order.
    struct Ref { int entry, rect; };
    QList<Ref> order;
    for (int i = 0; i < entries.size(); ++i)
        for (int j = 0; j < entries[i].rects.size(); ++j)
            if (entries[i].rects[j].sameAs < 0)
                order.append({i, j});
    std::stable_sort(order.begin(), order.end(), [&entries](const Ref& a, const Ref& b) {
        return entries[a.entry].rects[a.rect].image.height() >
               entries[b.entry].rects[b.rect].image.height();
    });
    int x = kPadding, y = kPadding, shelf = 0;
    for (const Ref& r : order) {
        AtlasRect& rect = entries[r.entry].rects[r.rect];
        const QSize s = rect.image.size();
        if (x + s.width() + kPadding > width) {
            x = kPadding;
            y += shelf + kPadding;
            shelf = 0;
        }
        rect.placed = QRect(QPoint(x, y), s);
        x += s.width() + kPadding;
        shelf = std::max(shelf, s.height());
    }
    const int height = y + shelf + kPadding;
    for (AtlasEntry& e : entries)
        for (AtlasRect& rect : e.rects)
            if (rect.sameAs >= 0)
                rect.placed = e.rects[rect.sameAs].placed;

    return paintSheet(entries, width, height);
}

QImage placeScaled(QList<AtlasEntry>& entries, const QList<AtlasEntry>& layout, double factor)
{
    int width = 0, height = 0;
    for (int i = 0; i < entries.size() && i < layout.size(); ++i) {
        for (int j = 0; j < entries[i].rects.size() && j < layout[i].rects.size(); ++j) {
            const QRect r = layout[i].rects[j].placed;
            AtlasRect& rect = entries[i].rects[j];
            rect.placed = QRect(int(r.x() * factor), int(r.y() * factor), int(r.width() * factor),
                                int(r.height() * factor));
            width = std::max(width, rect.placed.right() + 1);
            height = std::max(height, rect.placed.bottom() + 1);
        }
    }
    return paintSheet(entries, width + kPadding, height + kPadding);
}

QByteArray atlasXml(const QList<AtlasEntry>& entries)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("AllImage"));
    QString part;
    for (const AtlasEntry& e : entries) {
        if (e.part != part) {
            if (!part.isEmpty())
                w.writeEndElement();
            w.writeStartElement(e.part);
            part = e.part;
        }
        w.writeStartElement(e.name);
        for (const AtlasRect& r : e.rects) {
            w.writeStartElement(r.tag);
            w.writeAttribute(QStringLiteral("x"), QString::number(r.placed.x()));
            w.writeAttribute(QStringLiteral("y"), QString::number(r.placed.y()));
            w.writeAttribute(QStringLiteral("width"), QString::number(r.placed.width()));
            w.writeAttribute(QStringLiteral("height"), QString::number(r.placed.height()));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    if (!part.isEmpty())
        w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool writeSkin(const QString& root, QString* error)
{
    QByteArray sharedXml;
    for (const Theme& t : {styleOneTheme(), styleTwoTheme()}) {
        QList<AtlasEntry> entries = atlasEntries(t);
        const QImage sheet = packAtlas(entries, kAtlasWidth);
        const QByteArray xml = atlasXml(entries);
        // "AllImage.xml" is shared by every skin, so the layouts must agree.
        if (!sharedXml.isEmpty() && xml != sharedXml) {
            if (error) *error = QStringLiteral("atlas layouts of the skins differ");
            return false;
        }
        sharedXml = xml;
        const QString dir = root + QLatin1Char('/') + t.folder + QLatin1Char('/');
        // The same pictures drawn at the interface scales: resampled from double size, thin
        // lines and glyph edges came out blurred.
        for (const int permille : drawnScales()) {
            const double factor = permille / 2000.0;
            QList<AtlasEntry> scaled = atlasEntries(t, factor);
            if (!writeImage(dir + QStringLiteral("AllImage_%1.png").arg(permille),
                            placeScaled(scaled, entries, factor), error))
                return false;
        }
        if (!writeImage(dir + QStringLiteral("AllImage.png"), sheet, error) ||
            !writeFile(dir + QStringLiteral("Color.xml"), colorXml(t), error) ||
            !writeFile(dir + QStringLiteral("Color.qss"), colorQss(t), error) ||
            !writeFile(dir + QStringLiteral("Fonts.qss"), fontsQss(), error) ||
            !writeImage(dir + QStringLiteral("SplashScreen/main_shadow.png"),
                        windowShadow(t, QSize(512, 512)), error))
            return false;
        QDir().mkpath(dir + QStringLiteral("image"));
        if (!writeGif(dir + QStringLiteral("image/titlebar_bugreport.gif"),
                      helpPulseFrames(t, QSize(16, 16), 12), 8, error))
            return false;
    }
    QFile style(QStringLiteral(":/skingen/style.qss"));
    if (!style.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("style sheet missing from the generator");
        return false;
    }
    return writeFile(root + QStringLiteral("/AllImage.xml"), sharedXml, error) &&
           writeFile(root + QStringLiteral("/style.qss"), style.readAll(), error) &&
           writeFile(root + QStringLiteral("/Icon.qss"), iconQss(), error);
}

}  // namespace skingen
