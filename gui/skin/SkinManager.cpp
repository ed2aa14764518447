// Skin manager: skin choice, display scale and fonts. The atlas and colour look-ups are in
// SkinAtlas.cpp, the style sheets and logos in SkinStyle.cpp.
#include "gui/skin/SkinManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

// The built-in pictures live in a static library; naming the resource here keeps the linker
// from dropping it.
static void initBuiltinResources()
{
    Q_INIT_RESOURCE(lumaris_builtin);
}

SkinManager::SkinManager(QObject* parent) : QObject(parent)
{
    initBuiltinResources();
    m_skinRoot = QCoreApplication::applicationDirPath() + QStringLiteral("/Skin");
}

SkinManager* SkinManager::instance()
{
    // Never deleted: widgets ask for images up to the very end of the process.
    static SkinManager* s_instance = nullptr;
    if (!s_instance)
        s_instance = new SkinManager(nullptr);
    return s_instance;
}

int SkinManager::init(int styleIndex, const QStringList& styleNames, const EditionKey& key,
                      const QString& skinRoot)
{
    if (!skinRoot.isEmpty())
        m_skinRoot = skinRoot;
    if (styleIndex < 0)
        return 1;
    if (m_state == 0)
        scanSkins(styleIndex, styleNames);
    if (m_state == 1)
        return 1;
    loadSkinFiles();
    if (!loadLogoXml({key.system, key.brand, key.language, key.edition}))
        m_state = (m_state == 2) ? 6 : 4;
    return m_state;
}

void SkinManager::scanSkins(int styleIndex, const QStringList& styleNames)
{
    m_styleNames = styleNames;
    for (const QString& name : m_styleNames) {
        if (QFileInfo::exists(m_skinRoot + QStringLiteral("/") + name))
            m_foundSkins.append(name);
    }
    std::sort(m_foundSkins.begin(), m_foundSkins.end());
    if (m_foundSkins.isEmpty()) {
        m_state = 1;
        return;
    }
    const QString wanted = (styleIndex >= 0 && styleIndex < m_styleNames.size())
                               ? m_styleNames.at(styleIndex) : QString();
    int chosen;
    if (m_foundSkins.contains(wanted, Qt::CaseSensitive)) {
        chosen = styleIndex;
        m_state = 3;
    } else {
        chosen = m_styleNames.indexOf(m_foundSkins.first());
        m_state = 2;
    }
    selectSkin(chosen);
}

void SkinManager::selectSkin(int n)
{
    const QString name = (n >= 0 && n < m_styleNames.size()) ? m_styleNames.at(n) : QString();
    m_skinFolder = m_skinRoot + QStringLiteral("/") + name + QStringLiteral("/");
    m_currentSkinIndex = n;
}

void SkinManager::loadSkinFiles()
{
    loadLogoImage(QStringLiteral(":/Norvale/Resources/Edition/win/Skin_logo.png"));
    loadLogoDocument(QStringLiteral(":/Norvale/Resources/Edition/win/Logo.xml"));
    loadAtlasImage(m_skinFolder + QStringLiteral("AllImage.png"));
    loadAtlasDocument(m_skinRoot + QStringLiteral("/AllImage.xml"));
    loadColorDocument(m_skinFolder + QStringLiteral("Color.xml"));
    m_colorQssPath = m_skinFolder + QStringLiteral("Color.qss");
    m_iconQssPath = m_skinRoot + QStringLiteral("/Icon.qss");
}

namespace {
// A description that cannot be opened keeps what the document held; a parse error is
// ignored (the look-ups then find what was read, or nothing).
void loadDescription(QDomDocument& doc, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    doc.setContent(&file, true);
}
}  // namespace

void SkinManager::loadAtlasImage(const QString& path)
{
    m_atlas = QPixmap();
    m_atlas.load(path);
    m_atlasPath = path;
    loadScaledAtlas();
}

void SkinManager::loadScaledAtlas()
{
    m_scaledAtlas = QPixmap();
    m_scaledAtlasFactor = 0.0;
    if (m_atlas.isNull() || m_atlasPath.isEmpty())
        return;
    const long permille = std::lround(m_scale * 1000);
    const QFileInfo atlas(m_atlasPath);
    const QString drawn = atlas.path() + QLatin1Char('/') + atlas.completeBaseName() +
                          QStringLiteral("_%1.").arg(permille) + atlas.suffix();
    if (QFileInfo::exists(drawn) && m_scaledAtlas.load(drawn))
        m_scaledAtlasFactor = permille / 2000.0;
}

void SkinManager::loadAtlasDocument(const QString& path) { loadDescription(m_atlasDoc, path); }

void SkinManager::loadColorDocument(const QString& path) { loadDescription(m_colorDoc, path); }

void SkinManager::loadLogoImage(const QString& path)
{
    m_logo = QPixmap();
    m_logo.load(path);
}

void SkinManager::loadLogoDocument(const QString& path) { loadDescription(m_logoDoc, path); }

void SkinManager::ChangeSkin(int num)
{
    selectSkin(num);
    loadAtlasImage(m_skinFolder + QStringLiteral("AllImage.png"));
    loadAtlasDocument(m_skinRoot + QStringLiteral("/AllImage.xml"));
    loadColorDocument(m_skinFolder + QStringLiteral("Color.xml"));
    m_colorQssPath = m_skinFolder + QStringLiteral("Color.qss");
    emit AllImageUpdate();
}

void SkinManager::emitAllImageUpdate() { emit AllImageUpdate(); }

QString SkinManager::initResultMessage(int result)
{
    if (result == 1)
        return QCoreApplication::translate("MyApplication", "Skin initialization failed.");
    if (result & 4)
        return QCoreApplication::translate("MyApplication",
                                           "Initializing partial skin files failed.");
    return QString();
}

double SkinManager::scaleForResolution(int width, int height)
{
    double s;
    if (height > 0 && width / height >= 2)
        s = (width / 2) / 1920.0;
    else
        s = width / 1920.0;
    return std::min(std::max(s, 1.0), 2.0);
}

void SkinManager::initScaleFor(int width, int height, double dpi, double* scale,
                               double* pointScale)
{
    m_scale = scaleForResolution(width, height);
    m_pointScale = m_scale * dpi / 72.0;
    loadScaledAtlas();
    if (scale)
        *scale = m_scale;
    if (pointScale)
        *pointScale = m_pointScale;
}

void SkinManager::initScale(double* scale, double* pointScale)
{
    // The whole primary display in the pixels the widgets are laid out in. Where Qt scales
    // the interface itself (QT_SCALE_FACTOR, as a desktop's 150 % sets it), the display has
    // that many times more device pixels, and measuring those would scale every size twice.
    int width = 1920, height = 1080;
    double dpi = 96.0;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        width = screen->geometry().width();
        height = screen->geometry().height();
        dpi = screen->logicalDotsPerInchX();
    }
    initScaleFor(width, height, dpi, scale, pointScale);
}

QFont SkinManager::scaledFont(int size, bool bold) const
{
    QFont font = QApplication::font();
    if (m_pointSizeFont) {
        const int points = int(size * m_pointScale);
        if (points > 0)
            font.setPointSize(points);
    } else {
        const int pixels = int(size * m_scale);
        if (pixels > 0)
            font.setPixelSize(pixels);
    }
    font.setBold(bold);
    return font;
}
