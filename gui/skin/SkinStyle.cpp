// SkinManager, continued: the skin style sheets ("style.qss", "Fonts.qss") with their size
// tokens, and the edition logos of the built-in "Logo.xml".
#include "gui/skin/SkinManager.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QWidget>

#include <cmath>

namespace {
// A redirect chain longer than this is taken as a cycle.
constexpr int kMaxLogoRedirects = 16;
}  // namespace

QString SkinManager::styleSheetPath() const
{
    return m_skinRoot + QStringLiteral("/style.qss");
}

QString SkinManager::rewriteSizeTokens(const QString& text, double scale)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    static const QString font = QStringLiteral("FONT_");
    static const QString sizeChange = QStringLiteral("SIZECHANGE_");
    static const QString px = QStringLiteral("px");

    QString t = text;
    int i = 0;
    while (i < t.size()) {
        if (t.midRef(i, font.size()) != font && t.midRef(i, sizeChange.size()) != sizeChange) {
            ++i;
            continue;
        }
        const int e = t.indexOf(px, i);
        const QRegularExpressionMatch m = digits.match(t, i);
        // A token without digits before its "px" (or without "px") is left as it stands.
        if (e < 0 || !m.hasMatch() || m.capturedStart() >= e) {
            ++i;
            continue;
        }
        const int d = m.capturedStart();
        const bool negative = d > 0 && t.at(d - 1) == QLatin1Char('-');
        bool ok = false;
        const long long n = t.mid(d, e - d).remove(blanks).toLongLong(&ok);
        if (!ok) {
            ++i;
            continue;
        }
        const long long scaled = std::llround(double(n) * scale);
        t.remove(i, e - i);
        t.insert(i, (negative ? QStringLiteral("-") : QString()) + QString::number(scaled));
        i = t.indexOf(px, i);
    }
    return t;
}

void SkinManager::loadStyleSheet()
{
    QFile file(styleSheetPath());
    if (file.open(QIODevice::ReadOnly)) {
        m_styleSheet = QString::fromUtf8(file.readAll());
        file.close();
    }
    m_styleSheet = rewriteSizeTokens(m_styleSheet, m_scale);
}

void SkinManager::loadFontStyleSheet(QWidget* widget)
{
    QFile file(m_skinFolder + QStringLiteral("Fonts.qss"));
    if (!widget || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream stream(&file);
    QString sheet = stream.readAll();
    sheet.replace(QStringLiteral("%1"), m_skinFolder + QStringLiteral("image/"));
    widget->setStyleSheet(rewriteSizeTokens(sheet, m_scale));
    file.close();
}

QDomNode SkinManager::findChildByName(const QDomNode& parent, const QString& key)
{
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && n.toElement().attribute(QStringLiteral("name")) == key)
            return n;
    }
    return QDomNode();
}

bool SkinManager::loadLogoXml(const QStringList& keys)
{
    return walkLogo(keys, 0);
}

bool SkinManager::walkLogo(const QStringList& keys, int depth)
{
    QDomNode node = m_logoDoc.documentElement();
    if (node.isNull())
        return false;
    for (const QString& key : keys) {
        if (key.isEmpty())
            continue;
        node = findChildByName(node, key);
        if (node.isNull())
            return false;
        if (!node.hasChildNodes())
            break;
    }
    if (node.hasChildNodes()) {
        m_editionElement = node;
        return true;
    }
    return redirectLogo(node, keys, depth);
}

bool SkinManager::resolveLogoPath(const QDomNode& node, const QStringList& keys)
{
    return redirectLogo(node, keys, 0);
}

bool SkinManager::redirectLogo(const QDomNode& node, const QStringList& keys, int depth)
{
    if (depth >= kMaxLogoRedirects)
        return false;
    QStringList redirected = keys;
    const QStringList path =
        node.toElement().attribute(QStringLiteral("path")).split(QLatin1Char('\\'));
    bool replaced = false;
    for (int p = 0; p < redirected.size() && p < path.size(); ++p) {
        if (!path.at(p).isEmpty() && path.at(p) != redirected.at(p)) {
            redirected[p] = path.at(p);
            replaced = true;
        }
    }
    return replaced && walkLogo(redirected, depth + 1);
}

QPixmap SkinManager::logoPixmap(int kind)
{
    static const char* const rectangles[] = {"icon", "icon", "icon", "edition", "brand", "logo"};
    if (kind < 0 || kind > 5 || m_editionElement.isNull())
        return QPixmap();
    const QDomNode r = findChildByTag(m_editionElement, QLatin1String(rectangles[kind]));
    if (r.isNull())
        return QPixmap();
    QPixmap cut = cutImage(m_logo, r, m_doubleSizeLogo);
    if (cut.isNull() || kind > 1)
        return cut;
    const int side = int((kind == 0 ? 16 : 80) * m_scale);
    return cut.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
