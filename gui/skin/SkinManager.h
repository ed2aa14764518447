#pragma once

// Skin manager: the one object through which every window gets its images, colours,
// style sheet and display scale. Lives on the GUI thread from first use to process exit.

#include <QColor>
#include <QDomDocument>
#include <QDomNode>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "gui/skin/EditionKey.h"

class QMovie;
class QWidget;

// Dynamic property by which the skin style sheet selects a widget:
//   widget->setProperty(STYLE_KEY, "HOME_BACK");
#define STYLE_KEY "STYLE_KEY"

class SkinManager : public QObject {
    Q_OBJECT
public:
    // State numbers of getStatePixmaps, read from the rectangle tags of "AllImage.xml".
    enum StateImage { Normal = 1, On = 2, Down = 3, Disable = 4, Hover = 5 };
    // Kinds of logoPixmap.
    enum LogoKind { LogoIconSmall = 0, LogoIconLarge = 1, LogoIcon = 2, LogoEdition = 3,
                    LogoBrand = 4, LogoMain = 5 };

    explicit SkinManager(QObject* parent = nullptr);

    /** The singleton, created without parent on first use and never deleted. */
    static SkinManager* instance();

    // ---- start-up and skin choice ----
    /** Chooses and loads a skin. Results: 1 no skin (or a negative index), 2 another skin
     *  than the requested one was taken, 3 the requested one, 4 / 6 as 3 / 2 but this
     *  edition's logo description was not found. An empty skinRoot keeps the default. */
    int init(int styleIndex, const QStringList& styleNames, const EditionKey& key,
             const QString& skinRoot = QString());
    void scanSkins(int styleIndex, const QStringList& styleNames);
    void selectSkin(int n);
    void loadSkinFiles();
    void loadAtlasImage(const QString& path);
    /** Beside the atlas at `path`, the one drawn at the current scale, when there is one. */
    void loadScaledAtlas();
    bool hasScaledAtlas() const { return !m_scaledAtlas.isNull(); }
    void loadAtlasDocument(const QString& path);
    void loadColorDocument(const QString& path);
    void emitAllImageUpdate();
    /** What start-up tells the user about an init result: "Skin initialization failed."
     *  for 1, "Initializing partial skin files failed." for results with bit 4 (translated
     *  in the context of the application object), empty otherwise. */
    static QString initResultMessage(int result);

    // ---- display scale and fonts ----
    /** Measures the primary screen in the pixels widgets are laid out in (not the device
     *  pixels of a display Qt itself scales); writes scale (1.0 to 2.0) and point scale. */
    void initScale(double* scale, double* pointScale);
    /** The same from given display metrics (width and height in device pixels, dpi). */
    void initScaleFor(int width, int height, double dpi, double* scale, double* pointScale);
    /** The scale rule alone: 1920 wide is 1.0; very wide displays count half their width. */
    static double scaleForResolution(int width, int height);
    double scale() const { return m_scale; }
    double pointScale() const { return m_pointScale; }
    /** Application font with pixel size size × scale (truncated) and the bold flag. */
    QFont scaledFont(int size, bool bold) const;
    bool isDoubleSizeAtlas() const { return m_doubleSizeAtlas; }
    void setDoubleSizeAtlas(bool on) { m_doubleSizeAtlas = on; }
    bool isDoubleSizeLogo() const { return m_doubleSizeLogo; }
    void setDoubleSizeLogo(bool on) { m_doubleSizeLogo = on; }
    bool isPointSizeFont() const { return m_pointSizeFont; }

    QString skinFolder() const { return m_skinFolder; }   // ends with "/"
    QString skinRootPath() const { return m_skinRoot + QStringLiteral("/"); }
    QStringList styleNames() const { return m_styleNames; }
    void setStyleNames(const QStringList& names) { m_styleNames = names; }
    int currentSkinIndex() const { return m_currentSkinIndex; }
    int state() const { return m_state; }

    // ---- image atlas and colours (select the part with ChangePart first) ----
    QPixmap getPixmap(const QString& name);
    void getStatePixmaps(QMap<int, QPixmap>& map, const QString& name, bool half);
    void getPixmapList(QList<QPixmap>& list, const QString& name);
    QPixmap cutImage(const QPixmap& atlas, const QDomNode& rectangle, bool half) const;
    static QDomNode findChildByTag(const QDomNode& parent, const QString& name);
    QPixmap scalePixmap(const QPixmap& picture, bool half) const;
    QImage scaleImage(const QImage& picture, bool half) const;
    void scaleMovie(QMovie* movie, bool half) const;
    void colorMap(QMap<QString, QString>& map, const QString& group) const;
    void colorValues(QMap<QString, QColor>& map, const QString& group) const;

    // ---- style sheets and logos ----
    QString styleSheetPath() const;
    void loadStyleSheet();
    QString styleSheet() const { return m_styleSheet; }
    /** Rewrites the size tokens FONT_<n>px and SIZECHANGE_<n>px of text for the scale. */
    static QString rewriteSizeTokens(const QString& text, double scale);
    void loadFontStyleSheet(QWidget* widget);
    QString colorQssPath() const { return m_colorQssPath; }
    QString iconQssPath() const { return m_iconQssPath; }
    void loadLogoImage(const QString& path);
    void loadLogoDocument(const QString& path);
    bool loadLogoXml(const QStringList& keys);
    bool resolveLogoPath(const QDomNode& node, const QStringList& keys);
    static QDomNode findChildByName(const QDomNode& parent, const QString& key);
    QPixmap logoPixmap(int kind);

signals:
    void AllImageUpdate();

public slots:
    void ChangeSkin(int num);
    void ChangePart(const QString& part);

private:
    bool walkLogo(const QStringList& keys, int depth);
    bool redirectLogo(const QDomNode& node, const QStringList& keys, int depth);

    QString m_skinRoot;
    QString m_skinFolder;
    QStringList m_foundSkins;
    QStringList m_styleNames;
    QPixmap m_atlas;
    QString m_atlasPath;
    // The atlas drawn at the scale in use, when the skin carries one ("AllImage_1500.png"),
    // and its size against the double-size atlas.
    QPixmap m_scaledAtlas;
    double m_scaledAtlasFactor = 0.0;
    bool m_doubleSizeAtlas = true;
    QDomDocument m_atlasDoc;
    QPixmap m_logo;
    bool m_doubleSizeLogo = true;
    QDomDocument m_logoDoc;
    QDomDocument m_colorDoc;
    QString m_colorQssPath;
    QString m_iconQssPath;
    QString m_styleSheet;
    QDomNode m_currentPart;
    int m_currentSkinIndex = 0;
    QDomNode m_editionElement;
    int m_state = 0;
    double m_scale = 1.0;
    double m_pointScale = 1.0;
    bool m_pointSizeFont = false;
};
