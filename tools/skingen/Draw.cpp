// Every picture of the skin, drawn with QPainter on transparent ARGB images.
#include "Draw.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace skingen {
namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

void begin(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QPen roundPen(const QColor& c, double w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QRectF centredSquare(const QRectF& r, double side)
{
    return QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
}

QFont boldFont(double pixelSize)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(qMax(1, int(pixelSize)));
    f.setBold(true);
    return f;
}

// Text as a filled path, centred in box.
void drawCentredText(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                     const QColor& ink)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF b = path.boundingRect();
    path.translate(box.center() - b.center());
    p.fillPath(path, ink);
}

// Mountain-and-sun picture glyph inside box.
void pictureGlyph(QPainter& p, const QRectF& box, const QColor& ink, double stroke)
{
    p.setPen(roundPen(ink, stroke));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, box.width() * 0.12, box.width() * 0.12);
    QPainterPath hills;
    hills.moveTo(box.left() + box.width() * 0.12, box.bottom() - box.height() * 0.18);
    hills.lineTo(box.left() + box.width() * 0.40, box.top() + box.height() * 0.45);
    hills.lineTo(box.left() + box.width() * 0.60, box.top() + box.height() * 0.65);
    hills.lineTo(box.left() + box.width() * 0.72, box.top() + box.height() * 0.55);
    hills.lineTo(box.right() - box.width() * 0.12, box.bottom() - box.height() * 0.18);
    p.drawPath(hills);
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    const double r = box.width() * 0.09;
    p.drawEllipse(QPointF(box.left() + box.width() * 0.70, box.top() + box.height() * 0.28), r, r);
}

// A four-pointed sparkle centred at c.
QPainterPath sparkle(const QPointF& c, double radius, double waist)
{
    QPainterPath s;
    s.moveTo(c.x(), c.y() - radius);
    s.quadTo(c.x() + waist, c.y() - waist, c.x() + radius, c.y());
    s.quadTo(c.x() + waist, c.y() + waist, c.x(), c.y() + radius);
    s.quadTo(c.x() - waist, c.y() + waist, c.x() - radius, c.y());
    s.quadTo(c.x() - waist, c.y() - waist, c.x(), c.y() - radius);
    return s;
}

struct StateLook {
    QColor background;  // invalid: none
    QColor ink;
};

StateLook lookFor(const Theme& t, ButtonState st, ButtonFlavor flavor)
{
    switch (st) {
    case ButtonState::Normal:
        return {QColor(), t.textDim};
    case ButtonState::Hover:
        return {flavor == ButtonFlavor::Close ? t.danger : withAlpha(t.text, 0.12), t.text};
    case ButtonState::Down:
        return {flavor == ButtonFlavor::Close ? t.dangerDown : withAlpha(t.accentDown, 0.85),
                QColor(Qt::white)};
    case ButtonState::Disable:
        return {QColor(), withAlpha(t.textDim, 0.32)};
    }
    return {QColor(), t.textDim};
}

// GIF pixels are either covered or not: blend the soft edges over the colour the picture
// will sit on and drop what is nearly clear.
QImage flattenForGif(const QImage& img, const QColor& under, double cut)
{
    QImage out(img.size(), QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const double a = c.alphaF();
            if (a < cut) {
                out.setPixelColor(x, y, Qt::transparent);
                continue;
            }
            out.setPixelColor(x, y, QColor::fromRgbF(c.redF() * a + under.redF() * (1 - a),
                                                     c.greenF() * a + under.greenF() * (1 - a),
                                                     c.blueF() * a + under.blueF() * (1 - a)));
        }
    }
    return out;
}

}  // namespace

QImage blankImage(QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// ---- glyphs ----

Glyph minimizeGlyph()
{
    return [](QPainter& p, const QRectF& b, const QColor& ink, double w) {
        p.setPen(roundPen(ink, w));
        const double y = b.center().y() + b.height() * 0.05;
        p.drawLine(QPointF(b.left(), y), QPointF(b.right(), y));
    };
}

Glyph maximizeGlyph()
{
    return [](QPainter& p, const QRectF& b, const QColor& ink, double w) {
        p.setPen(roundPen(ink, w));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(b.adjusted(w / 2, w / 2, -w / 2, -w / 2), w, w);
    };
}

Glyph restoreGlyph()
{
    return [](QPainter& p, const QRectF& b, const QColor& ink, double w) {
        p.setPen(roundPen(ink, w));
        p.setBrush(Qt::NoBrush);
        const double s = b.width() * 0.74;
        const QRectF front(b.left() + w / 2, b.bottom() - s - w / 2 + w, s - w, s - w);
        p.drawRoundedRect(front, w, w);
        QPainterPath back;  // only the edges of the rear window that show
        back.moveTo(b.left() + b.width() - s + w / 2, front.top());
        back.lineTo(b.left() + b.width() - s + w / 2, b.top() + w / 2);
        back.lineTo(b.right() - w / 2, b.top() + w / 2);
        back.lineTo(b.right() - w / 2, b.top() + s - w / 2);
        back.lineTo(front.right(), b.top() + s - w / 2);
        p.drawPath(back);
    };
}

Glyph closeGlyph()
{
    return [](QPainter& p, const QRectF& b, const QColor& ink, double w) {
        p.setPen(roundPen(ink, w));
        const QRectF r = b.adjusted(b.width() * 0.08, b.width() * 0.08, -b.width() * 0.08,
                                    -b.width() * 0.08);
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
    };
}

Glyph menuGlyph()
{
    return [](QPainter& p, const QRectF& b, const QColor& ink, double w) {
        p.setPen(roundPen(ink, w));
        for (double f : {0.2, 0.5, 0.8}) {
            const double y = b.top() + b.height() * f;
            p.drawLine(QPointF(b.left(), y), QPointF(b.right(), y));
        }
    };
}

Glyph gearGlyph()
{
    return [](QPainter& p, const QRectF& b, const QColor& ink, double) {
        const QPointF c = b.center();
        const double outer = b.width() * 0.5, inner = b.width() * 0.36, hole = b.width() * 0.16;
        QPainterPath gear;
        const int teeth = 8;
        for (int i = 0; i < teeth * 4; ++i) {
            const double a = (i / double(teeth * 4)) * 2 * M_PI;
            const double r = ((i % 4) == 1 || (i % 4) == 2) ? outer : inner;
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            if (i == 0)
                gear.moveTo(pt);
            else
                gear.lineTo(pt);
        }
        gear.closeSubpath();
        QPainterPath holePath;
        holePath.addEllipse(c, hole, hole);
        p.fillPath(gear.subtracted(holePath), ink);
    };
}

Glyph helpGlyph()
{
    return [](QPainter& p, const QRectF& b, const QColor& ink, double w) {
        p.setPen(roundPen(ink, w));
        p.setBrush(Qt::NoBrush);
        const QRectF ring = b.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        p.drawEllipse(ring);
        drawCentredText(p, ring, QStringLiteral("?"), boldFont(b.height() * 0.62), ink);
    };
}

Glyph feedbackGlyph()
{
    return [](QPainter& p, const QRectF& b, const QColor& ink, double w) {
        p.setPen(roundPen(ink, w));
        p.setBrush(Qt::NoBrush);
        QPainterPath bubble;
        const QRectF body(b.left() + w / 2, b.top() + w / 2, b.width() - w, b.height() * 0.72);
        bubble.addRoundedRect(body, b.width() * 0.16, b.width() * 0.16);
        QPainterPath tail;
        tail.moveTo(body.left() + body.width() * 0.22, body.bottom() - w);
        tail.lineTo(body.left() + body.width() * 0.18, b.bottom() - w / 2);
        tail.lineTo(body.left() + body.width() * 0.48, body.bottom() - w);
        p.drawPath(bubble.united(tail));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (double f : {0.3, 0.5, 0.7})
            p.drawEllipse(QPointF(body.left() + body.width() * f, body.center().y()), w * 0.7,
                          w * 0.7);
    };
}

Glyph paperclipGlyph()
{
    return [](QPainter& p, const QRectF& b, const QColor& ink, double w) {
        p.save();
        p.translate(b.center());
        p.rotate(40);
        const double h = b.height() * 0.5, half = b.width() * 0.17;
        QPainterPath clip;
        clip.moveTo(half * 0.45, -h * 0.35);
        clip.lineTo(half * 0.45, h * 0.45);
        clip.arcTo(QRectF(-half * 0.9, h * 0.45 - half * 1.35, half * 1.35, half * 1.35), 0, -180);
        clip.lineTo(-half * 0.9, -h * 0.6);
        clip.arcTo(QRectF(-half * 0.9, -h - half * 0.2, half * 2.1, half * 2.1), 180, -180);
        clip.lineTo(half * 1.2, h * 0.55);
        p.setPen(roundPen(ink, w));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
        p.restore();
    };
}

// ---- buttons ----

QImage stateButton(const Theme& t, QSize size, ButtonState st, const Glyph& glyph,
                   double glyphSide, ButtonFlavor flavor)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const StateLook look = lookFor(t, st, flavor);
    const QRectF r(0, 0, size.width(), size.height());
    if (look.background.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(look.background);
        // Inset and corners in proportion (4 and 8 of a 56-pixel button), so the button
        // drawn at any size is the same picture.
        const double inset = size.height() / 14.0, corner = size.height() / 7.0;
        const QRectF bg = flavor == ButtonFlavor::Close ? r : r.adjusted(inset, inset, -inset, -inset);
        p.drawRoundedRect(bg, flavor == ButtonFlavor::Close ? 0 : corner,
                          flavor == ButtonFlavor::Close ? 0 : corner);
    }
    glyph(p, centredSquare(r, glyphSide), look.ink, glyphSide * 0.12);
    return img;
}

QImage gpuBadge(const Theme& t, QSize size, ButtonState st, const QColor& brand, QChar letter)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const QRectF r(0, 0, size.width(), size.height());
    QColor chip = brand;
    QColor ink = Qt::white;
    switch (st) {
    case ButtonState::Normal: chip = brand.darker(115); break;
    case ButtonState::Hover:
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(t.text, 0.12));
        p.drawRoundedRect(r.adjusted(size.height() / 14.0, size.height() / 14.0, -size.height() / 14.0,
                                     -size.height() / 14.0),
                          size.height() / 7.0, size.height() / 7.0);
        chip = brand.lighter(120);
        break;
    case ButtonState::Down: chip = brand.darker(150); ink = QColor(230, 230, 230); break;
    case ButtonState::Disable: chip = withAlpha(t.textDim, 0.30); ink = withAlpha(t.text, 0.4); break;
    }
    const double side = qMin(r.width(), r.height()) * 0.5;
    const QRectF body = centredSquare(r, side);
    // Pins on every side.
    p.setPen(QPen(chip, side * 0.08, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < 3; ++i) {
        const double f = body.left() + body.width() * (0.25 + 0.25 * i);
        const double g = body.top() + body.height() * (0.25 + 0.25 * i);
        p.drawLine(QPointF(f, body.top() - side * 0.16), QPointF(f, body.top()));
        p.drawLine(QPointF(f, body.bottom()), QPointF(f, body.bottom() + side * 0.16));
        p.drawLine(QPointF(body.left() - side * 0.16, g), QPointF(body.left(), g));
        p.drawLine(QPointF(body.right(), g), QPointF(body.right() + side * 0.16, g));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(chip);
    p.drawRoundedRect(body, side * 0.16, side * 0.16);
    drawCentredText(p, body, QString(letter), boldFont(side * 0.62), ink);
    return img;
}

QImage attachmentButton(const Theme& t, QSize size, ButtonState st)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const QRectF r(0, 0, size.width(), size.height());
    QColor ink = t.textDim, bg;
    switch (st) {
    case ButtonState::Normal: break;
    case ButtonState::Hover: ink = t.text; bg = withAlpha(t.text, 0.12); break;
    case ButtonState::Down: ink = Qt::white; bg = t.accentDown; break;
    case ButtonState::Disable: ink = withAlpha(t.textDim, 0.32); break;
    }
    if (bg.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 6, 6);
    }
    const double side = r.width() * 0.62;
    paperclipGlyph()(p, centredSquare(r, side), ink, side * 0.11);
    return img;
}

// ---- single pictures ----

QImage separatorLine(const Theme& t, QSize size)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    const double x = size.width() / 2.0 - 1;
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0.0, withAlpha(t.border, 0.0));
    g.setColorAt(0.3, t.border.lighter(130));
    g.setColorAt(0.7, t.border.lighter(130));
    g.setColorAt(1.0, withAlpha(t.border, 0.0));
    p.fillRect(QRectF(x, 0, 2, size.height()), g);
    return img;
}

QImage checkMark(const Theme& t, QSize size)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const QRectF r(0, 0, size.width(), size.height());
    p.setPen(Qt::NoPen);
    p.setBrush(t.success);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    p.setPen(roundPen(Qt::white, r.width() * 0.1));
    QPainterPath tick;
    tick.moveTo(r.width() * 0.28, r.height() * 0.52);
    tick.lineTo(r.width() * 0.44, r.height() * 0.68);
    tick.lineTo(r.width() * 0.73, r.height() * 0.36);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    return img;
}

QImage addFilesIcon(const Theme& t, QSize size)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const double s = size.width();
    pictureGlyph(p, QRectF(s * 0.06, s * 0.14, s * 0.66, s * 0.6), Qt::white, s * 0.07);
    p.setPen(Qt::NoPen);
    p.setBrush(t.accentDown);
    const QPointF c(s * 0.74, s * 0.72);
    p.drawEllipse(c, s * 0.22, s * 0.22);
    p.setPen(roundPen(Qt::white, s * 0.07));
    p.drawLine(QPointF(c.x() - s * 0.1, c.y()), QPointF(c.x() + s * 0.1, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - s * 0.1), QPointF(c.x(), c.y() + s * 0.1));
    return img;
}

QImage outputIcon(const Theme&, QSize size)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const double s = size.width();
    p.setPen(roundPen(Qt::white, s * 0.08));
    p.setBrush(Qt::NoBrush);
    QPainterPath tray;
    tray.moveTo(s * 0.14, s * 0.52);
    tray.lineTo(s * 0.14, s * 0.84);
    tray.lineTo(s * 0.86, s * 0.84);
    tray.lineTo(s * 0.86, s * 0.52);
    p.drawPath(tray);
    p.drawLine(QPointF(s * 0.5, s * 0.64), QPointF(s * 0.5, s * 0.12));
    QPainterPath head;
    head.moveTo(s * 0.3, s * 0.3);
    head.lineTo(s * 0.5, s * 0.1);
    head.lineTo(s * 0.7, s * 0.3);
    p.drawPath(head);
    return img;
}

QImage exampleIcon(const Theme&, QSize size)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const double s = size.width();
    pictureGlyph(p, QRectF(s * 0.1, s * 0.16, s * 0.8, s * 0.68), Qt::white, s * 0.07);
    return img;
}

QImage addIcon(const Theme&, QSize size)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const double s = size.width();
    p.setPen(roundPen(Qt::white, s * 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
    p.setPen(roundPen(Qt::white, s * 0.09));
    p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.7, s * 0.5));
    p.drawLine(QPointF(s * 0.5, s * 0.3), QPointF(s * 0.5, s * 0.7));
    return img;
}

QImage cleanUpPicture(const Theme& t, QSize size)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const double s = size.width();
    // Two photo cards, the rear one faded: a repeated photo.
    for (int i = 0; i < 2; ++i) {
        const QRectF card(s * (0.14 + 0.16 * i), s * (0.26 - 0.1 * i), s * 0.56, s * 0.5);
        p.save();
        p.translate(card.center());
        p.rotate(i == 0 ? -8 : 6);
        p.translate(-card.center());
        p.setPen(Qt::NoPen);
        p.setBrush(i == 0 ? t.panel.lighter(125) : t.panel.lighter(160));
        p.drawRoundedRect(card, s * 0.05, s * 0.05);
        pictureGlyph(p, card.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06),
                     i == 0 ? t.textDim : t.text, s * 0.03);
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(t.accent);
    p.drawPath(sparkle(QPointF(s * 0.78, s * 0.74), s * 0.16, s * 0.03));
    p.drawPath(sparkle(QPointF(s * 0.6, s * 0.88), s * 0.07, s * 0.015));
    return img;
}

QImage thumbnailIcon(const Theme& t, QSize size)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const double s = size.width();
    p.setPen(Qt::NoPen);
    p.setBrush(t.accent);
    p.drawRoundedRect(QRectF(s * 0.06, s * 0.12, s * 0.88, s * 0.76), s * 0.12, s * 0.12);
    pictureGlyph(p, QRectF(s * 0.16, s * 0.22, s * 0.68, s * 0.56), Qt::white, s * 0.07);
    return img;
}

QImage folderFrame(const Theme& t, QSize size, int frame, int count, bool highlighted)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const double s = size.width();
    const QColor body = highlighted ? t.accent : t.textDim;
    QPainterPath folder;
    folder.moveTo(s * 0.08, s * 0.24);
    folder.lineTo(s * 0.38, s * 0.24);
    folder.lineTo(s * 0.46, s * 0.32);
    folder.lineTo(s * 0.92, s * 0.32);
    folder.lineTo(s * 0.92, s * 0.84);
    folder.lineTo(s * 0.08, s * 0.84);
    folder.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(folder, body);
    // The arrow climbs out of the folder frame by frame.
    const double phase = count > 1 ? frame / double(count - 1) : 0.0;
    const double y = s * (0.72 - 0.22 * phase);
    p.setPen(roundPen(Qt::white, s * 0.08));
    p.drawLine(QPointF(s * 0.5, y + s * 0.1), QPointF(s * 0.5, y - s * 0.14));
    QPainterPath head;
    head.moveTo(s * 0.38, y - s * 0.04);
    head.lineTo(s * 0.5, y - s * 0.16);
    head.lineTo(s * 0.62, y - s * 0.04);
    p.setBrush(Qt::NoBrush);
    p.drawPath(head);
    return img;
}

QImage dragFilePlaceholder(const Theme& t, QSize size)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const double s = size.width();
    const QRectF r(0, 0, s, size.height());
    p.setPen(Qt::NoPen);
    p.setBrush(t.panel);
    p.drawRoundedRect(r.adjusted(s * 0.02, s * 0.02, -s * 0.02, -s * 0.02), s * 0.05, s * 0.05);
    QPen dash(t.border.lighter(140), s * 0.012, Qt::DashLine, Qt::RoundCap);
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(s * 0.07, s * 0.07, -s * 0.07, -s * 0.07), s * 0.04, s * 0.04);
    pictureGlyph(p, QRectF(s * 0.3, s * 0.3, s * 0.4, s * 0.34), t.textDim, s * 0.025);
    return img;
}

QImage windowShadow(const Theme& t, QSize size)
{
    // Painted by a frame as its background and edge: the outermost pixel ring is the edge,
    // kept one pixel wide at any window size, and the inside is stretched behind the pages.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(t.window);
    QPainter p(&img);
    p.setPen(QPen(t.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    return img;
}

QList<QImage> helpPulseFrames(const Theme& t, QSize size, int count)
{
    QList<QImage> frames;
    for (int i = 0; i < count; ++i) {
        QImage img = blankImage(size);
        QPainter p(&img);
        begin(p);
        const double phase = i / double(count);
        const QPointF c(size.width() / 2.0, size.height() / 2.0);
        const double maxR = qMin(size.width(), size.height()) / 2.0 - 0.5;
        // A ring that grows around the help glyph (which stays visible inside it) and fades.
        QColor ring = t.accentHover;
        ring.setAlphaF(1.0 - 0.8 * phase);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        const double r = maxR * (0.68 + 0.3 * phase);
        p.drawEllipse(c, r, r);
        p.end();
        frames.append(flattenForGif(img, t.titleBar, 0.15));
    }
    return frames;
}

QList<QImage> spinnerFrames(QSize size, int count, const QColor& ink, const QColor& under)
{
    QList<QImage> frames;
    for (int i = 0; i < count; ++i) {
        QImage img = blankImage(size);
        {
            QPainter p(&img);
            begin(p);
            const double w = qMin(size.width(), size.height()) * 0.12;
            const QRectF ring = QRectF(0, 0, size.width(), size.height())
                                    .adjusted(w, w, -w, -w);
            p.setPen(QPen(withAlpha(ink, 0.3), w));
            p.drawEllipse(ring);
            p.setPen(QPen(ink, w, Qt::SolidLine, Qt::RoundCap));
            const int start = 90 * 16 - i * (360 * 16 / count);
            p.drawArc(ring, start, -100 * 16);
        }
        const QImage out = flattenForGif(img, under, 0.2);
        frames.append(out);
    }
    return frames;
}

// ---- built-in pictures ----

QImage appMark(const Theme& t, QSize size)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const QRectF r(0, 0, size.width(), size.height());
    const double s = qMin(r.width(), r.height());
    const QRectF tile = centredSquare(r, s * 0.94);
    QLinearGradient g(tile.topLeft(), tile.bottomRight());
    g.setColorAt(0.0, t.accentHover);
    g.setColorAt(1.0, QColor("#3d5bd9"));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(tile, s * 0.22, s * 0.22);
    // A large and a small sparkle: light brought into a photo.
    p.setBrush(Qt::white);
    p.drawPath(sparkle(QPointF(tile.left() + tile.width() * 0.46, tile.top() + tile.height() * 0.54),
                       s * 0.30, s * 0.05));
    p.setBrush(withAlpha(Qt::white, 0.85));
    p.drawPath(sparkle(QPointF(tile.left() + tile.width() * 0.74, tile.top() + tile.height() * 0.27),
                       s * 0.12, s * 0.02));
    return img;
}

QImage textImage(QSize size, const QString& text, const QColor& ink)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    QPainterPath path;
    path.addText(0, 0, boldFont(size.height() * 0.9), text);
    const QRectF b = path.boundingRect();
    const double k = qMin(size.width() / b.width(), size.height() / b.height());
    QTransform tr;
    tr.translate(size.width() / 2.0, size.height() / 2.0);
    tr.scale(k, k);
    tr.translate(-b.center().x(), -b.center().y());
    p.fillPath(tr.map(path), ink);
    return img;
}

QImage wordmark(const Theme& t, QSize size, const QColor& ink)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const int h = size.height();
    p.drawImage(QPoint(0, 0), appMark(t, QSize(h, h)));
    const int gap = h / 4;
    const QImage name = textImage(QSize(size.width() - h - gap, int(h * 0.62)),
                                  QStringLiteral("Lumaris"), ink);
    // Left-aligned after the mark: trim the centring margin of the text picture.
    QRect used;
    for (int x = 0; x < name.width() && used.isNull(); ++x)
        for (int y = 0; y < name.height(); ++y)
            if (qAlpha(name.pixel(x, y)) > 0) {
                used = QRect(x, 0, name.width() - x, name.height());
                break;
            }
    p.drawImage(QPoint(h + gap, (h - name.height()) / 2), used.isNull() ? name : name.copy(used));
    return img;
}

QImage brandMark(const Theme& t, QSize size)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const double w = size.width(), h = size.height();
    const double d = qMin(w, h * 0.62);
    const QRectF disc(w / 2 - d / 2, 0, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(t.panel.lighter(130));
    p.drawEllipse(disc);
    // An "N" of three strokes.
    p.setPen(roundPen(t.accentHover, d * 0.09));
    const QRectF n = disc.adjusted(d * 0.3, d * 0.28, -d * 0.3, -d * 0.28);
    QPainterPath np;
    np.moveTo(n.bottomLeft());
    np.lineTo(n.topLeft());
    np.lineTo(n.bottomRight());
    np.lineTo(n.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(np);
    drawCentredText(p, QRectF(0, d + h * 0.05, w, h - d - h * 0.05), QStringLiteral("Norvale"),
                    boldFont(h * 0.2), t.text);
    return img;
}

QImage zoomIcon(const Theme& t, QSize size, bool zoomIn)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const double s = size.width();
    p.setPen(roundPen(t.text, s * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(s * 0.42, s * 0.42), s * 0.28, s * 0.28);
    p.drawLine(QPointF(s * 0.63, s * 0.63), QPointF(s * 0.88, s * 0.88));
    p.drawLine(QPointF(s * 0.3, s * 0.42), QPointF(s * 0.54, s * 0.42));
    if (zoomIn)
        p.drawLine(QPointF(s * 0.42, s * 0.3), QPointF(s * 0.42, s * 0.54));
    return img;
}

QImage featureIcon(const Theme& t, QSize size, Feature f, bool active)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const double s = size.width();
    const QRectF r(0, 0, s, size.height());
    // A round button face: filled with the accent when on, an outline when off.
    if (active) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
    } else {
        p.setPen(QPen(t.textDim, s * 0.04));
        p.setBrush(withAlpha(t.panel, 0.9));
    }
    p.drawEllipse(r.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04));
    const QColor ink = active ? QColor(Qt::white) : t.text;
    const double w = s * 0.055;
    p.setPen(roundPen(ink, w));
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    switch (f) {
    case Feature::AIEnhance:
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(sparkle(QPointF(c.x() - s * 0.05, c.y() + s * 0.04), s * 0.24, s * 0.04));
        p.drawPath(sparkle(QPointF(c.x() + s * 0.18, c.y() - s * 0.16), s * 0.1, s * 0.018));
        break;
    case Feature::LensCorrection:
        p.drawEllipse(c, s * 0.24, s * 0.24);
        p.drawEllipse(c, s * 0.1, s * 0.1);
        for (int i = 0; i < 6; ++i) {  // aperture blades
            const double a = i * M_PI / 3;
            p.drawLine(QPointF(c.x() + s * 0.1 * std::cos(a), c.y() + s * 0.1 * std::sin(a)),
                       QPointF(c.x() + s * 0.24 * std::cos(a + 0.9),
                               c.y() + s * 0.24 * std::sin(a + 0.9)));
        }
        break;
    case Feature::FaceEnhance: {
        p.drawEllipse(QPointF(c.x(), c.y() + s * 0.02), s * 0.2, s * 0.24);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(c.x() - s * 0.07, c.y() - s * 0.02), s * 0.025, s * 0.025);
        p.drawEllipse(QPointF(c.x() + s * 0.07, c.y() - s * 0.02), s * 0.025, s * 0.025);
        p.setPen(roundPen(ink, w));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - s * 0.08, c.y() + s * 0.02, s * 0.16, s * 0.1), 200 * 16,
                  140 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(sparkle(QPointF(c.x() + s * 0.22, c.y() - s * 0.2), s * 0.07, s * 0.012));
        break;
    }
    case Feature::EnlargeEyes: {
        QPainterPath eye;
        eye.moveTo(c.x() - s * 0.26, c.y());
        eye.quadTo(c.x(), c.y() - s * 0.26, c.x() + s * 0.26, c.y());
        eye.quadTo(c.x(), c.y() + s * 0.26, c.x() - s * 0.26, c.y());
        p.drawPath(eye);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(c, s * 0.08, s * 0.08);
        break;
    }
    case Feature::Output: {
        p.drawLine(QPointF(c.x(), c.y() + s * 0.08), QPointF(c.x(), c.y() - s * 0.22));
        QPainterPath head;
        head.moveTo(c.x() - s * 0.12, c.y() - s * 0.1);
        head.lineTo(c.x(), c.y() - s * 0.22);
        head.lineTo(c.x() + s * 0.12, c.y() - s * 0.1);
        p.drawPath(head);
        QPainterPath tray;
        tray.moveTo(c.x() - s * 0.22, c.y() - s * 0.02);
        tray.lineTo(c.x() - s * 0.22, c.y() + s * 0.2);
        tray.lineTo(c.x() + s * 0.22, c.y() + s * 0.2);
        tray.lineTo(c.x() + s * 0.22, c.y() - s * 0.02);
        p.drawPath(tray);
        break;
    }
    }
    return img;
}

QImage loadingBand(const Theme& t, QSize size)
{
    // A glowing scan line at the bottom edge with its trail above (direction "down").
    QImage img = blankImage(size);
    QPainter p(&img);
    QLinearGradient trail(0, 0, 0, size.height());
    trail.setColorAt(0.0, withAlpha(t.accent, 0.0));
    trail.setColorAt(0.85, withAlpha(t.accent, 0.35));
    trail.setColorAt(1.0, withAlpha(t.accentHover, 0.9));
    p.fillRect(img.rect(), trail);
    QLinearGradient across(0, 0, size.width(), 0);
    across.setColorAt(0.0, withAlpha(Qt::white, 0.0));
    across.setColorAt(0.5, withAlpha(Qt::white, 0.9));
    across.setColorAt(1.0, withAlpha(Qt::white, 0.0));
    p.fillRect(QRectF(0, size.height() - size.height() * 0.05, size.width(), size.height() * 0.05),
               across);
    return img;
}

QImage sliderHandle(const Theme& t, QSize size)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), size.width() / 2.0,
                      size.width() / 2.0);
    p.setBrush(t.accent);
    p.drawRoundedRect(QRectF(size.width() * 0.25, size.height() * 0.3, size.width() * 0.5,
                             size.height() * 0.4),
                      size.width() / 4.0, size.width() / 4.0);
    return img;
}

QImage ruler(const Theme& t, QSize size)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    const int ticks = 100;
    for (int i = 0; i <= ticks; ++i) {
        const double x = i * (size.width() - 2) / double(ticks) + 1;
        const bool major = i % 10 == 0;
        const bool mid = i % 5 == 0;
        const double len = size.height() * (major ? 0.6 : mid ? 0.42 : 0.26);
        p.setPen(QPen(major ? withAlpha(t.text, 0.9) : withAlpha(t.textDim, 0.7), 2));
        p.drawLine(QPointF(x, size.height() - 1), QPointF(x, size.height() - 1 - len));
    }
    return img;
}

QImage chevron(QSize size, bool down, const QColor& ink)
{
    QImage img = blankImage(size);
    QPainter p(&img);
    begin(p);
    const double s = size.width();
    p.setPen(roundPen(ink, s * 0.12));
    QPainterPath path;
    if (down) {
        path.moveTo(s * 0.25, s * 0.38);
        path.lineTo(s * 0.5, s * 0.63);
        path.lineTo(s * 0.75, s * 0.38);
    } else {
        path.moveTo(s * 0.38, s * 0.25);
        path.lineTo(s * 0.63, s * 0.5);
        path.lineTo(s * 0.38, s * 0.75);
    }
    p.drawPath(path);
    return img;
}

}  // namespace skingen
