#pragma once

// Frameless frame with the skinned title bar above the content, painted with the skin's
// shadow picture: a one-pixel edge around both, the picture's inside behind them. The outer border resizes it, the title bar (and any free area) moves it, and it
// maximises to the screen's work area on its own.

#include "gui/frame/CAbstractFrame.h"
#include "gui/frame/FrameGeometry.h"
#include "gui/frame/FrameHitTest.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QRect>

class QWindow;
class TitleBar;
class QMouseEvent;

class CWindowsFrame : public CAbstractFrame {
    Q_OBJECT
    // Colour of the one-pixel window edge when the skin has no shadow picture; the style
    // sheet may set it (qproperty-edgeColor).
    Q_PROPERTY(QColor edgeColor READ edgeColor WRITE setEdgeColor)
public:
    CWindowsFrame(QWidget* content, QWidget* parent, FrameTypes types, const QPixmap& titleIcon,
                  int titleLayoutMode);
    ~CWindowsFrame() override;

    TitleBar* titleBar() const { return m_titleBar; }
    void setTitleObjectName(const QString& name);
    void setTitleText(const QString& text);
    void setTitleButtonSize(const QSize& size);
    void setTitleHeight(int height);
    void setResizable(bool on);
    bool isResizable() const { return m_resizable; }
    /** The frame's own maximised state (not the window system's). */
    bool isFrameMaximized() const { return m_maximized; }
    QRect savedRestoreGeometry() const { return m_restoreGeometry; }
    QColor edgeColor() const { return m_edgeColor; }
    QPixmap shadow() const { return m_shadow; }
    void setEdgeColor(const QColor& color) { m_edgeColor = color; update(); }

    // Each shows or hides one widget of titleBar(), which owns them; kept so callers need
    // not know the title bar's parts.
    void setSettingsButtonVisible(bool on);
    void setHelpButtonVisible(bool on);
    void setFeedbackButtonVisible(bool on);
    void setMinimizeButtonVisible(bool on);
    void setMaximizeButtonVisible(bool on);
    void setCloseButtonVisible(bool on);
    void setIntelBadgeVisible(bool on);
    void setAmdBadgeVisible(bool on);
    void setNvidiaBadgeVisible(bool on);
    void setBadgeSeparatorVisible(bool on);
    void setToolSeparatorVisible(bool on);
    void setAllTitleWidgetsVisible(bool on);

    /** The border code of a point in frame coordinates. */
    FrameHit hitTest(const QPoint& pos) const;
    /** The border code, or HitCaption where the client area has no child under the point
     *  (such places move the window like the title bar). */
    FrameHit windowHitTest(const QPoint& pos) const;

    /** A volume-removal notice of Windows: a main frame emits DiscOut with the volume's
     *  drive letter. Elsewhere a main frame emits DiscOut with the root of each drive that
     *  leaves the mount table (VolumeWatcher). */
    void volumeRemoved(quint32 unitMask, quint16 volumeFlags);

    // Frame operations.
    void setTitleAnimation(bool on) override;
    void setGpuBadgesEnabled(bool on) override;
    void setFrameTypes(FrameTypes types) override;
    void setIntelBadgeOnly(bool on) override;
    void setAmdBadgeOnly(bool on) override;
    void setNvidiaBadgeOnly(bool on) override;
    void retranslate() override;
    void updateTitleImages() override;
    void updateSizes() override;
    void insertWidgetAfterTitle(QWidget* widget, int spacing) override;
    void addTitleWidget(QWidget* widget, int spacing) override;
    void insertWidgetBeforeMinimize(QWidget* widget, int spacing) override;
    void setEventSource(QObject* source) override;
    void reservedHook(void* data, int value) override;

public slots:
    void ChangeSkinSlot();
    void ShowMaxRestore();
    void workAreaResizedSlot(int screen);
    void TitleButtonSlot();

protected:
    void initFrame() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createTitleBar();
    void createLayout();
    void updateTitleButtons();
    void connectTitleButtons();
    void connectScreens();
    void connectVolumes();
    void applyWindowFlags();
    /** The skin's "SplashScreen/main_shadow.png"; null when the skin has none. */
    void loadShadow();
    int titleBarHeight() const;
    /** Frame size around a content of this size: title bar and layout margins added. */
    QSize frameSizeFor(const QSize& content) const;
    void dragMouse(QMouseEvent* event);
    bool windowMouseEvent(QMouseEvent* event);

    TitleBar* m_titleBar = nullptr;
    QPixmap m_shadow;
    QColor m_edgeColor{0x3a, 0x41, 0x4c};
    bool m_resizable = false;
    QPoint m_dragOffset;
    bool m_dragging = false;
    QRect m_restoreGeometry;
    bool m_maximized = false;
    QPixmap m_titleIcon;
    int m_titleLayoutMode;

    // Moving and resizing by hand where the window system does not (no window manager).
    bool m_captionDrag = false;
    Qt::Edges m_resizeEdges;
    QPoint m_resizeOrigin;
    QRect m_resizeStart;
    bool m_borderCursor = false;
    QPointer<QWindow> m_window;
};
