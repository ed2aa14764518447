// Frameless frame: title bar, edge, own maximise and restore. Its input (moving, border
// resizing) is in CWindowsFrameInput.cpp, its screens and volumes in CWindowsFrameScreens.cpp.
#include "gui/frame/CWindowsFrame.h"

#include "gui/controls/CPushButton.h"
#include "gui/frame/TitleBar.h"
#include "gui/skin/SkinManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <qdrawutil.h>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

CWindowsFrame::CWindowsFrame(QWidget* content, QWidget* parent, FrameTypes types,
                             const QPixmap& titleIcon, int titleLayoutMode)
    : CAbstractFrame(content, parent, types), m_titleIcon(titleIcon), m_titleLayoutMode(titleLayoutMode)
{
    initFrame();
    connectScreens();
    connectVolumes();
}

CWindowsFrame::~CWindowsFrame() = default;

void CWindowsFrame::initFrame()
{
    m_titleBar = nullptr;
    m_maximized = false;
    m_resizable = m_frameTypes.testFlag(ResizableHint);
    m_dragging = false;

    if (m_content) {
        resize(m_content->size());
        setWindowTitle(m_content->windowTitle());
    }
    applyWindowFlags();
    loadShadow();
    createTitleBar();
    createLayout();
    updateTitleButtons();
    connectTitleButtons();

    // Centred on the parent, or on the default screen; and on the screen it opens on, clear
    // of its panels.
    if (QWidget* parent = parentWidget()) {
        move(frameCentredTopLeft(parent->mapToGlobal(QPoint(0, 0)), parent->size(), size()));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(frameCentredTopLeft(QPoint(0, 0), screen->geometry().size(), size()));
    }
    QScreen* on = QGuiApplication::screenAt(geometry().center());
    if (!on)
        on = QGuiApplication::primaryScreen();
    if (on)
        move(frameInside(QRect(pos(), size()), on->availableGeometry()));

    // The frame keeps the content's size: the content gives up the title bar's height and
    // the 1-pixel ring of the edge.
    if (m_content) {
        const QSize extra = frameSizeFor(QSize(0, 0));
        m_content->resize(m_content->width() - extra.width(), m_content->height() - extra.height());
        m_content->setFocus();
    }
}

void CWindowsFrame::applyWindowFlags()
{
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint | Qt::Dialog;
    if (!m_resizable)
        flags |= Qt::WindowSystemMenuHint;
    setWindowFlags(flags);
}

void CWindowsFrame::createTitleBar()
{
    m_titleBar = new TitleBar(m_titleLayoutMode, this);
    m_titleBar->setTitleText(windowTitle());
    m_titleBar->setTitleIcon(m_titleIcon);
    m_titleBar->installEventFilter(this);
}

void CWindowsFrame::createLayout()
{
    // The layout fills the frame: centring it would size it from the content's size hint,
    // so a content would lose the size the frame was built for.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(frameEdgeMargins(false));
    layout->setSpacing(0);
    if (m_frameTypes.testFlag(TitleBarHint))
        m_titleBar->hide();
    else
        layout->addWidget(m_titleBar);
    if (m_content)
        layout->addWidget(m_content);
}

void CWindowsFrame::updateTitleButtons()
{
    TitleBar* t = m_titleBar;
    if (!t)
        return;
    setAllTitleWidgetsVisible(false);
    const FrameTypes f = m_frameTypes;
    if (f & MinimizeHint)
        t->minimizeButton()->show();
    if (f & MaximizeHint) {
        t->maximizeButton()->setVisible(!m_maximized);
        t->restoreButton()->setVisible(m_maximized);
    }
    if (f & CloseHint)
        t->closeButton()->show();
    if (f & (SettingHint | HelpHint))
        t->toolSeparator()->show();
    if (f & SettingHint)
        t->settingsButton()->show();
    if (f & HelpHint)
        t->helpButton()->show();
    if (f & (IntelHint | FeedbackHint | AmdHint | NvidiaHint))
        t->badgeSeparator()->show();
    if (f & IntelHint)
        t->intelButton()->show();
    if (f & FeedbackHint)
        t->feedbackButton()->show();
    if (f & AmdHint)
        t->amdButton()->show();
    if (f & NvidiaHint)
        t->nvidiaButton()->show();
}

void CWindowsFrame::connectTitleButtons()
{
    TitleBar* t = m_titleBar;
    connect(t->settingsButton(), &QPushButton::clicked, this, &CWindowsFrame::TitleButtonSlot);
    connect(t->helpButton(), &QPushButton::clicked, this, &CWindowsFrame::TitleButtonSlot);
    connect(t->feedbackButton(), &QPushButton::clicked, this, &CWindowsFrame::TitleButtonSlot);
    connect(t->closeButton(), &QPushButton::clicked, this, &CAbstractFrame::CloseSlot);
    connect(t->minimizeButton(), &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(t->maximizeButton(), &QPushButton::clicked, this, &CWindowsFrame::ShowMaxRestore);
    connect(t->restoreButton(), &QPushButton::clicked, this, &CWindowsFrame::ShowMaxRestore);
}

QSize CWindowsFrame::frameSizeFor(const QSize& content) const
{
    return frameOuterSize(content, layout() ? layout()->contentsMargins() : QMargins(), titleBarHeight());
}

int CWindowsFrame::titleBarHeight() const
{
    // A frame without visible title bar counts none.
    if (!m_titleBar || m_frameTypes.testFlag(TitleBarHint))
        return 0;
    return m_titleBar->height();
}

void CWindowsFrame::setTitleObjectName(const QString& name)
{
    if (m_titleBar)
        m_titleBar->setBackgroundObjectName(name);
}

void CWindowsFrame::setTitleText(const QString& text)
{
    if (m_titleBar)
        m_titleBar->setTitleText(text);
}

void CWindowsFrame::setTitleButtonSize(const QSize& size)
{
    if (m_titleBar)
        m_titleBar->setButtonSize(size);
}

void CWindowsFrame::setTitleHeight(int height)
{
    if (m_titleBar)
        m_titleBar->setTitleHeight(height);
}

void CWindowsFrame::setResizable(bool on)
{
    if (on == m_resizable)
        return;
    m_resizable = on;
    m_frameTypes.setFlag(ResizableHint, on);
    applyWindowFlags();
}

#define TITLE_VISIBILITY(setter, getter)       \
    void CWindowsFrame::setter(bool on)        \
    {                                          \
        if (m_titleBar)                        \
            m_titleBar->getter()->setVisible(on); \
    }
TITLE_VISIBILITY(setSettingsButtonVisible, settingsButton)
TITLE_VISIBILITY(setHelpButtonVisible, helpButton)
TITLE_VISIBILITY(setFeedbackButtonVisible, feedbackButton)
TITLE_VISIBILITY(setMinimizeButtonVisible, minimizeButton)
TITLE_VISIBILITY(setMaximizeButtonVisible, maximizeButton)
TITLE_VISIBILITY(setCloseButtonVisible, closeButton)
TITLE_VISIBILITY(setIntelBadgeVisible, intelButton)
TITLE_VISIBILITY(setAmdBadgeVisible, amdButton)
TITLE_VISIBILITY(setNvidiaBadgeVisible, nvidiaButton)
TITLE_VISIBILITY(setBadgeSeparatorVisible, badgeSeparator)
TITLE_VISIBILITY(setToolSeparatorVisible, toolSeparator)
#undef TITLE_VISIBILITY

void CWindowsFrame::setAllTitleWidgetsVisible(bool on)
{
    if (m_titleBar)
        m_titleBar->setOptionalWidgetsVisible(on);
}

FrameHit CWindowsFrame::hitTest(const QPoint& pos) const
{
    return frameHitTest(size(), pos, m_maximized, windowState().testFlag(Qt::WindowMaximized));
}

FrameHit CWindowsFrame::windowHitTest(const QPoint& pos) const
{
    const FrameHit hit = hitTest(pos);
    if (hit != HitClient)
        return hit;
    QWidget* child = childAt(pos);
    if (!child || child->inherits("MyWindowTitle"))
        return HitCaption;
    return HitClient;
}

void CWindowsFrame::setTitleAnimation(bool on)
{
    if (!m_titleBar)
        return;
    m_titleBar->animationLabel()->setVisible(on);
    if (on)
        m_titleBar->movie()->start();
    else
        m_titleBar->movie()->stop();
}

void CWindowsFrame::setGpuBadgesEnabled(bool on)
{
    if (!m_titleBar)
        return;
    if (m_frameTypes & IntelHint)
        m_titleBar->intelButton()->setEnabled(on);
    if (m_frameTypes & AmdHint)
        m_titleBar->amdButton()->setEnabled(on);
    if (m_frameTypes & NvidiaHint)
        m_titleBar->nvidiaButton()->setEnabled(on);
}

void CWindowsFrame::setFrameTypes(FrameTypes types)
{
    // Buttons, window flags and the resizable flag stay as they were built.
    m_frameTypes = types;
}

void CWindowsFrame::setIntelBadgeOnly(bool on)
{
    if (!m_titleBar || !(m_frameTypes & IntelHint))
        return;
    m_titleBar->intelButton()->setEnabled(on);
    m_titleBar->amdButton()->setEnabled(false);
    m_titleBar->nvidiaButton()->setEnabled(false);
}

void CWindowsFrame::setAmdBadgeOnly(bool on)
{
    if (!m_titleBar || !(m_frameTypes & AmdHint))
        return;
    m_titleBar->amdButton()->setEnabled(on);
    m_titleBar->intelButton()->setEnabled(false);
    m_titleBar->nvidiaButton()->setEnabled(false);
}

void CWindowsFrame::setNvidiaBadgeOnly(bool on)
{
    if (!m_titleBar || !(m_frameTypes & NvidiaHint))
        return;
    m_titleBar->nvidiaButton()->setEnabled(on);
    m_titleBar->intelButton()->setEnabled(false);
    m_titleBar->amdButton()->setEnabled(false);
}

void CWindowsFrame::retranslate()
{
    CAbstractFrame::retranslate();
    if (!m_titleBar)
        return;
    m_titleBar->setTitleText(windowTitle());
    m_titleBar->settingsButton()->setToolTip(tr("Settings"));
    m_titleBar->helpButton()->setToolTip(tr("Help center"));
    m_titleBar->feedbackButton()->setToolTip(tr("feedback"));
}

void CWindowsFrame::updateTitleImages()
{
    loadShadow();
    update();
    if (m_titleBar)
        m_titleBar->updateImages();
}

void CWindowsFrame::loadShadow()
{
    m_shadow = QPixmap(SkinManager::instance()->skinFolder() + QStringLiteral("SplashScreen/main_shadow.png"));
}

void CWindowsFrame::updateSizes()
{
    if (!m_titleBar)
        return;
    m_titleBar->updateSizes();
    if (m_content)
        setFixedSize(frameSizeFor(m_content->size()));
}

void CWindowsFrame::insertWidgetAfterTitle(QWidget* widget, int spacing)
{
    if (m_titleBar)
        m_titleBar->insertWidgetAfterTitle(widget, spacing);
}

void CWindowsFrame::addTitleWidget(QWidget* widget, int spacing)
{
    if (m_titleBar)
        m_titleBar->addWidget(widget, spacing);
}

void CWindowsFrame::insertWidgetBeforeMinimize(QWidget* widget, int spacing)
{
    if (m_titleBar)
        m_titleBar->insertWidgetBeforeMinimize(widget, spacing);
}

void CWindowsFrame::setEventSource(QObject* source)
{
    if (!source)
        return;
    if (m_eventSource)
        m_eventSource->removeEventFilter(this);
    m_eventSource = source;
    source->installEventFilter(this);
}

void CWindowsFrame::reservedHook(void*, int) {}

void CWindowsFrame::ChangeSkinSlot() { updateTitleImages(); }

void CWindowsFrame::ShowMaxRestore()
{
    if (m_maximized) {
        layout()->setContentsMargins(frameEdgeMargins(false));
        setGeometry(m_restoreGeometry);
    } else {
        layout()->setContentsMargins(frameEdgeMargins(true));
        m_restoreGeometry = geometry();
        QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (s)
            setGeometry(s->availableGeometry());
    }
    m_maximized = !m_maximized;
    if (m_titleBar) {
        m_titleBar->maximizeButton()->setVisible(!m_maximized);
        m_titleBar->restoreButton()->setVisible(m_maximized);
    }
}

void CWindowsFrame::TitleButtonSlot()
{
    auto* button = qobject_cast<QAbstractButton*>(sender());
    if (!button)
        return;
    emit Option(FrameTypes(button->property("BUTTON_TYPE").toInt()));
}

void CWindowsFrame::paintEvent(QPaintEvent*)
{
    // The skin's shadow picture is the frame's background and edge: its outermost pixel ring
    // becomes the edge in the layout's margin ring, one pixel at every size (none when
    // maximised), and its inside is stretched over the rest. Without it, a plain edge.
    const QMargins m = layout() ? layout()->contentsMargins() : QMargins();
    QPainter painter(this);
    if (!m_shadow.isNull() && m_shadow.width() > 2 && m_shadow.height() > 2) {
        qDrawBorderPixmap(&painter, rect(), m, m_shadow, m_shadow.rect(), QMargins(1, 1, 1, 1));
        return;
    }
    if (m.isNull() || !m_edgeColor.isValid())
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_edgeColor);
    const QRect r = rect();
    painter.drawRect(QRect(r.left(), r.top(), r.width(), m.top()));
    painter.drawRect(QRect(r.left(), r.bottom() - m.bottom() + 1, r.width(), m.bottom()));
    painter.drawRect(QRect(r.left(), r.top(), m.left(), r.height()));
    painter.drawRect(QRect(r.right() - m.right() + 1, r.top(), m.right(), r.height()));
}

void CWindowsFrame::showEvent(QShowEvent* event)
{
    if (m_content && m_titleBar)
        m_titleBar->setPalette(m_content->palette());
    QDialog::showEvent(event);
    // Border and free-area mouse handling sits on the native window, ahead of the widgets.
    QWindow* window = windowHandle();
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (window)
            window->installEventFilter(this);
    }
}

