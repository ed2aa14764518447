/*
 * Shows a photo before and after enhancement in a splitter, with a strength slider and feature
 * buttons whose use is passed on to IPhotoActions. loadImage fits the view to the photo, and the
 * panes prepare their pictures on their own threads. While work runs, a mask and a moving band
 * cover the view; SltCloseMaskView asks for their removal, which waits until both panes are ready.
 * While the splitter is hidden, the event filter paints the single picture straight onto the
 * container.
 */
#include "views/vivanto/Vivanto.h"

#include "config/AppServices.h"
#include "common/TextLog.h"
#include "config/MyConfig.h"
#include "gui/frame/CCommonFrame.h"
#include "gui/controls/CPushButton.h"
#include "gui/frame/TitleBar.h"
#include "gui/skin/DesignScale.h"
#include "gui/skin/SkinManager.h"
#include "views/PhotoActions.h"
#include "views/vivanto/MySlider.h"
#include "views/vivanto/PreviewPanes.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>

namespace {

const char kImg[] = ":/Norvale/Resources/img/";
const char kLensIcon[] = "Lens Correction";
const char kFaceIcon[] = "FaceEnhance";
const char kEyesIcon[] = "Enlarge Eyes";

// Without a configuration every flag reads as true.
bool configFlag(bool (MyConfig::*getter)() const)
{
    return g_config ? (g_config->*getter)() : true;
}

// Gives a null pixmap when the band picture is missing or a side is not positive, so callers must
// cope with one.
QPixmap loadingPicture(int width, int height)
{
    const QPixmap band(QStringLiteral(":/Norvale/Resources/img/loading.png"));
    if (band.isNull() || width <= 0 || height <= 0)
        return QPixmap();
    return band.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// Works out container, view and slider sizes from one factor that never exceeds 1. At scale 1.0 a
// 2000x1560 picture on a 1920x1040 screen gets 1040 - 260 = 780 rows, so the factor is 0.5, the
// container 1000x780, the view 1040x920 and the slider 500.
Vivanto::Fit Vivanto::fitPicture(const QSize& picture, const QSize& available, double scale)
{
    const int w = qMax(0, picture.width()), h = qMax(0, picture.height());
    int hv = h;
    // What the picture leaves on the screen: the view's rows above and below it and the
    // frame's title bar (170 design pixels) with a margin. 260 at scale 1.0 as always; a
    // fixed 260 × scale took so much at 1.5 on a 1080-line screen that the picture came out
    // smaller than at 1.0.
    const double reserve = qMax(260.0, 190 * scale);
    if (h + 200 * scale > available.height())
        hv = int(available.height() - reserve);
    // Shrink the picture, never crop it: as tall as the view allows, as wide as the screen.
    const int maxWidth = int(available.width() - 40 * scale);
    double f = 1.0;
    // The height left can exceed the picture's own: at scale 1.5 with 1040 rows, a picture 745
    // high passes the test above, yet 755 rows are left. Without this check it would be enlarged.
    if (h > 0 && hv < h)
        f = qMax(0, hv) / double(h);
    // Replaces the height's factor instead of multiplying it: the new one is taken from the full
    // width and is smaller whenever this branch runs.
    if (w > 0 && w * f > maxWidth)
        f = qMax(0, maxWidth) / double(w);
    Fit fit;
    fit.container = QSize(int(w * f), int(h * f));
    const int W = int(fit.container.width() + 40 * scale);
    fit.view = QSize(W, int(fit.container.height() + 140 * scale));
    const int free = int(W - 170 * scale);
    // The slider stops at 500 design pixels, the ruler's full width in MySlider, and never goes
    // below 0 for a very narrow picture.
    fit.sliderWidth = free > int(500 * scale) ? int(500 * scale) : qMax(0, free);
    return fit;
}

Vivanto::Vivanto(IPhotoActions& actions, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_actions(actions)
{
    // The order matters: setupUi makes the buttons that initWidgets configures, and the later
    // steps use the widgets made before them. resizeEvent also uses m_picture and both panes, so
    // these must exist before the view gets a size.
    ui.setupUi(this);
    initWidgets();
    initSplitter();
    initSizes();
    initStyleKeys();
    initConnections();
}

Vivanto::~Vivanto()
{
    // A QPixmap is no QObject and has no parent to delete it, unlike the child widgets.
    delete m_picture;
}

void Vivanto::initWidgets()
{
    m_picture = new QPixmap();
    m_container = new QWidget(this);
    // No layout manages the splitter inside the container, so each change of the container's size
    // must be followed by a resize of the splitter.
    m_splitter = new QSplitter(Qt::Horizontal, m_container);
    m_container->installEventFilter(this);
    m_slider = new MySlider(this);
    m_timer = new QTimer(this);
    m_reminder = new QLabel(this);
    m_reminder->hide();
    m_reminder->setAlignment(Qt::AlignCenter);
    m_reminder->setScaledContents(true);

    ui.AIEnhanceBtn->installEventFilter(this);
    ui.LensCorrectBtn->setCheckable(true);
    ui.LensCorrectBtn->installEventFilter(this);
    // setChecked emits toggled but not clicked, so these starting states never reach m_actions.
    ui.LensCorrectBtn->setChecked(configFlag(&MyConfig::autoCorrection));
    ui.FaceEnhanceBtn->setCheckable(true);
    ui.FaceEnhanceBtn->installEventFilter(this);
    ui.FaceEnhanceBtn->setChecked(configFlag(&MyConfig::faceEnhance));
    ui.EyesEnlargeBtn->setCheckable(true);
    ui.EyesEnlargeBtn->installEventFilter(this);
    ui.EyesEnlargeBtn->setChecked(configFlag(&MyConfig::eyesEnlarge));
    ui.OutputBtn->installEventFilter(this);
    // The view filters its own events too, to notice its window being activated.
    installEventFilter(this);
}

void Vivanto::initSplitter()
{
    m_splitter->setHandleWidth(8);
    m_beforePath = QStringLiteral(":/background/Resources/1.jpg");
    m_afterPath = QStringLiteral(":/background/Resources/2.jpg");
    m_before = new LeftWidget(m_splitter, m_beforePath);
    m_after = new RightWidget(m_splitter, m_afterPath);
    // The before pane must be index 0 and the after pane index 1: SltSliderPressed collapses the
    // panes by position.
    m_splitter->addWidget(m_before);
    m_splitter->addWidget(m_after);
    // Either pane may finish last, so both signals lead to the same check.
    connect(m_before, &PreviewPane::pictureReady, this, &Vivanto::closeMaskWhenPanesReady);
    connect(m_after, &PreviewPane::pictureReady, this, &Vivanto::closeMaskWhenPanesReady);
}

void Vivanto::initSizes()
{
    setFixedSize(px(960), px(720));
    m_container->resize(size());
    m_splitter->resize(m_container->size());
    m_before->resize(m_splitter->size());
    m_after->resize(m_splitter->size());
    m_slider->setFixedSize(width() - px(170), px(40));
    // Round icon buttons for the mouse: a focus frame would draw a square around them.
    for (QPushButton* b : {ui.AIEnhanceBtn, ui.LensCorrectBtn, ui.FaceEnhanceBtn, ui.EyesEnlargeBtn, ui.OutputBtn}) {
        b->setFixedSize(px(38), px(38));
        b->setFocusPolicy(Qt::NoFocus);
    }
    m_reminder->setFixedHeight(px(30));

    auto* sliderRow = new QHBoxLayout();
    sliderRow->addStretch();
    sliderRow->addWidget(m_slider);
    sliderRow->addStretch();
    ui.horizontalLayout->setSpacing(px(20));
    // The inserts at 0 to 3 push what setupUi put in this column below the picture and the slider.
    ui.verticalLayout_2->insertWidget(0, m_container);
    ui.verticalLayout_2->insertStretch(1);
    ui.verticalLayout_2->insertLayout(2, sliderRow);
    ui.verticalLayout_2->insertStretch(3);
    // The side margins add up to the 40 design pixels that fitPicture and resizeEvent subtract
    // from the width; change them together.
    ui.verticalLayout_2->setContentsMargins(px(20), px(10), px(20), px(18));
}

void Vivanto::initStyleKeys()
{
    m_slider->setProperty(STYLE_KEY, "SLIDERWIDGET");
    m_container->setProperty(STYLE_KEY, "PREVIEW_LRWIDGET");
    ui.OutputBtn->setProperty(STYLE_KEY, "OUTPUTBTN");
    for (QPushButton* b : {ui.AIEnhanceBtn, ui.LensCorrectBtn, ui.FaceEnhanceBtn, ui.EyesEnlargeBtn})
        b->setProperty(STYLE_KEY, "FUNCBTN");
    m_reminder->setProperty(STYLE_KEY, "REMINDTEXT");
}

void Vivanto::initConnections()
{
    // The slots listen to clicked, not toggled: when one button sets another's checked state in
    // code, the other's slot does not run and m_actions is not told twice.
    connect(ui.LensCorrectBtn, &QPushButton::clicked, this, &Vivanto::SltLensCorrectBtn);
    connect(ui.FaceEnhanceBtn, &QPushButton::clicked, this, &Vivanto::SltFaceEnhanceBtn);
    connect(ui.EyesEnlargeBtn, &QPushButton::clicked, this, &Vivanto::SltEyesEnlargeBtn);
    connect(m_splitter, &QSplitter::splitterMoved, this, &Vivanto::SltStyleBack);
    connect(ui.OutputBtn, &QPushButton::clicked, this, &Vivanto::SltOutputButton);
    connect(m_timer, &QTimer::timeout, this, &Vivanto::SltUpdateValue);
    connect(m_slider, &MySlider::ValueChanged, this, &Vivanto::SltSliderChange);
    connect(m_slider, &MySlider::MousePressd, this, &Vivanto::SltSliderPressed);
    connect(m_slider, &MySlider::MouseReleased, this, &Vivanto::SltSliderReleased);
}

// Adds the state to the base name: "FaceEnhance" becomes FaceEnhance-active.png when active and
// FaceEnhance.png otherwise.
void Vivanto::setIcon(QAbstractButton* button, const char* file, bool active)
{
    const QString name = QString::fromLatin1(kImg) + QString::fromLatin1(file) +
                         (active ? QStringLiteral("-active.png") : QStringLiteral(".png"));
    button->setIcon(QIcon(name));
}

// Works without a frame or title bar: only the window buttons are then left out. The three feature
// icons start inactive whatever the configuration says; updateButtonStates brings them in line
// with it.
void Vivanto::setupFrameButtons(CCommonFrame* frame)
{
    if (frame && frame->titleBar()) {
        m_maximize = frame->titleBar()->maximizeButton();
        m_restore = frame->titleBar()->restoreButton();
        if (m_maximize)
            m_maximize->setIcon(QIcon(QStringLiteral(":/Norvale/Resources/img/Zoom in.png")));
        if (m_restore)
            m_restore->setIcon(QIcon(QStringLiteral(":/Norvale/Resources/img/Zoom out.png")));
    }
    const QSize icon(px(38), px(38));
    ui.AIEnhanceBtn->setIcon(QIcon(QStringLiteral(":/Norvale/Resources/img/AIEnhance-active.png")));
    setIcon(ui.LensCorrectBtn, kLensIcon, false);
    setIcon(ui.FaceEnhanceBtn, kFaceIcon, false);
    setIcon(ui.EyesEnlargeBtn, kEyesIcon, false);
    ui.OutputBtn->setIcon(QIcon(QStringLiteral(":/Norvale/Resources/img/Out Put.png")));
    for (QPushButton* b : {ui.AIEnhanceBtn, ui.LensCorrectBtn, ui.FaceEnhanceBtn, ui.EyesEnlargeBtn, ui.OutputBtn})
        b->setIconSize(icon);
}

void Vivanto::loadImage(const QString& path)
{
    *m_picture = QPixmap(path);
    // Used only when there is no primary screen to ask.
    QSize available(1920, 1040);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        available = screen->availableGeometry().size();
    const Fit fit = fitPicture(m_picture->size(), available, g_scaleFactor);
    m_container->setFixedSize(fit.container);
    m_splitter->resize(m_container->size());
    m_before->resize(m_splitter->size());
    m_after->resize(m_splitter->size());
    // A change of size leads to resizeEvent, which computes the container again from m_picture.
    // The new picture is therefore loaded first; with the old one the container would get the
    // wrong proportions.
    setFixedSize(fit.view);
    m_slider->setFixedSize(fit.sliderWidth, px(40));
    // A new picture may have the same size as the last one, so no resize would bring a repaint.
    m_container->update();
}

void Vivanto::setBeforeImage(const QString& path)
{
    m_beforePath = path;
    m_before->setPictureLater(path);
}

void Vivanto::setAfterImage(const QString& path, const QByteArray& content)
{
    // Remembered because view state 0 loads this picture again by its path.
    m_afterPath = path;
    // With content given, the pane's thread writes the file later, so the path may not hold the
    // new picture when this returns.
    m_after->setPictureLater(path, content);
}

void Vivanto::resizeEvent(QResizeEvent*)
{
    // The picture keeps its proportions inside the view's margins, as loadImage sized it;
    // an empty picture has none and its rectangle stays empty.
    const int pw = m_picture->width(), ph = m_picture->height();
    QSize fitted(0, 0);
    if (pw > 0 && ph > 0) {
        const double room = qMax(0.0, width() - 40 * g_scaleFactor);
        const double roomH = qMax(0.0, height() - 140 * g_scaleFactor);
        // The tighter side decides. A 2000x1560 picture in a 1040x920 view at scale 1.0 has
        // 1000x780 to fill, so the factor is 0.5, just as in fitPicture.
        const double f = qMin(room / pw, roomH / ph);
        // The tiny addition keeps a product such as 779.9999999999 from being cut to 779, which
        // would make the container a pixel too small.
        fitted = QSize(int(pw * f + 1e-9), int(ph * f + 1e-9));
    }
    m_container->setFixedSize(fitted);
    m_splitter->resize(m_container->size());
    m_before->resize(m_splitter->size());
    m_after->resize(m_splitter->size());
    // A pane with a picture still being made skips this and fits the picture when it arrives, if
    // the size has changed by then.
    m_before->rescale();
    m_after->rescale();
    if (m_loadingLabel) {
        m_loadingLabel->resize(m_container->width(), px(80));
        m_loadingLabel->setPixmap(loadingPicture(m_container->width(), px(80)));
    }
}

void Vivanto::showMaskView()
{
    // Withdraws an earlier request to close, or a picture finishing late would take down the mask
    // just put up.
    m_closingMask = false;
    m_splitter->hide();
    if (m_loadingLabel)
        m_loadingLabel->close();
    if (m_mask)
        m_mask->close();
    if (!m_loadingLabel)
        m_loadingLabel = new QLabel(this);
    m_loadingLabel->resize(m_container->width(), px(80));
    m_loadingLabel->setPixmap(loadingPicture(m_container->width(), px(80)));
    m_loadingLabel->move(m_container->pos());
    // The band starts at the container's top and heads for the lowest place where it still fits:
    // with the container at 10 and 780 high, a band of 80 runs from 10 to 710.
    m_loadingY = m_container->y();
    m_loadingTarget = m_container->y() + m_container->height() - m_loadingLabel->height();
    m_loadingStep = 10;
    m_loadingLabel->show();

    if (!m_mask) {
        m_mask = new QWidget(this);
        m_mask->setProperty(STYLE_KEY, "VIVANTO_MASK");
        m_mask->setAttribute(Qt::WA_StyledBackground, true);
    }
    // Covers the whole view, so the mouse reaches the mask and not the buttons or the slider.
    m_mask->resize(size());
    m_mask->show();
    m_timer->start(20);
}

// Moves the band one step per timer tick. Its direction follows from comparing its place with the
// target, so reaching an end and swapping the target is enough to turn it round.
void Vivanto::SltUpdateValue()
{
    if (!m_loadingLabel)
        return;
    const int x = m_container->x();
    const int top = m_container->y();
    const int bottom = m_container->y() + m_container->height() - m_loadingLabel->height();
    if (m_loadingY < m_loadingTarget) {
        m_loadingY += m_loadingStep;
        // Looks one step ahead and snaps to the end, so the band never overshoots: with a target
        // of 710 and a step of 10, the tick that reaches 700 goes straight on to 710.
        if (m_loadingY + m_loadingStep >= m_loadingTarget) {
            m_loadingY = m_loadingTarget;
            m_loadingLabel->move(x, m_loadingY);
            setLoadingDirection(QStringLiteral("up"));
            m_loadingTarget = top;
        } else {
            m_loadingLabel->move(x, m_loadingY);
        }
    } else {
        m_loadingY -= m_loadingStep;
        if (m_loadingY - m_loadingStep <= m_loadingTarget) {
            m_loadingY = m_loadingTarget;
            m_loadingLabel->move(x, m_loadingY);
            setLoadingDirection(QStringLiteral("down"));
            m_loadingTarget = bottom;
        } else {
            m_loadingLabel->move(x, m_loadingY);
        }
    }
}

// The picture is drawn for the way down and turned by half a circle for the way up. A null band
// skips the turn.
void Vivanto::setLoadingDirection(const QString& direction)
{
    const QPixmap band = loadingPicture(m_container->width(), px(80));
    if (direction == QLatin1String("down") || band.isNull())
        m_loadingLabel->setPixmap(band);
    else
        m_loadingLabel->setPixmap(band.transformed(QTransform().rotate(180), Qt::SmoothTransformation));
}

// An empty path keeps the after picture as it is and only asks for the mask to go. A new picture
// is requested before the check below, so that its pane already counts as not ready.
void Vivanto::SltCloseMaskView(QString path, QByteArray content)
{
    if (!path.isEmpty())
        setAfterImage(path, content);
    // The panes' pictures are made off the GUI thread: the mask goes once both are in place,
    // so the splitter never shows the photo before.
    m_closingMask = true;
    // Needed when both panes are ready already: no pictureReady would follow to close the mask.
    closeMaskWhenPanesReady();
}

void Vivanto::closeMaskWhenPanesReady()
{
    // The panes also report pictures loaded while nobody asked for the mask to close; those must
    // not reveal the splitter.
    if (!m_closingMask || !m_before->isPictureReady() || !m_after->isPictureReady())
        return;
    // Cleared before the signal, so one request emits SglMaskClosed at most once.
    m_closingMask = false;
    m_splitter->show();
    m_timer->stop();
    if (m_loadingLabel)
        m_loadingLabel->close();
    if (m_mask)
        m_mask->close();
    if (g_runLog)
        g_runLog->write(CTextLog::Info, QStringLiteral("Preview shown"));
    emit SglMaskClosed();
}

// Takes the mask down without waiting for the panes and without emitting SglMaskClosed. Dropping
// the pending request keeps a picture that finishes later from bringing the splitter back.
void Vivanto::showPictureAlone()
{
    m_closingMask = false;
    m_splitter->hide();
    m_timer->stop();
    if (m_loadingLabel)
        m_loadingLabel->close();
    if (m_mask)
        m_mask->close();
    m_container->update();
}

// Blocks the caller while each pane in turn finishes the picture it is making. Afterwards both
// panes count as ready and ignore new requests.
void Vivanto::stopPictures()
{
    m_before->stopMaking();
    m_after->stopMaking();
}

bool Vivanto::isBusy() const
{
    // The mask itself is the busy state. isVisible also requires the view to be on show, so a
    // hidden view is not busy.
    return m_mask && m_mask->isVisible();
}

void Vivanto::setViewState(int state)
{
    const bool busy = isBusy();
    switch (state) {
    case 0:
        if (!busy) {
            // With the splitter hidden, the container paints the picture loaded here.
            loadImage(m_afterPath);
            m_splitter->hide();
        }
        break;
    case 1:
    case 2:
        // A mask already up is left alone; showing it again would send the band back to the top.
        if (!busy)
            showMaskView();
        break;
    case 3:
        if (!busy)
            m_splitter->show();
        break;
    case 4:
        // Unlike state 3, this also hides the splitter while the view is busy.
        m_splitter->setVisible(!busy);
        break;
    default:
        break;
    }
}

// Must run only during the container's paint event, since Qt allows painting on a widget only
// then; eventFilter sees to that. The picture is scaled to the container exactly, so the brush
// does not repeat inside the rounded rectangle.
void Vivanto::paintPicture()
{
    if (m_picture->isNull() || m_container->size().isEmpty())
        return;
    const QImage image = m_picture->toImage().scaled(m_container->size(), Qt::IgnoreAspectRatio,
                                                     Qt::FastTransformation);
    QPainter painter(m_container);
    painter.setBrush(QBrush(image));
    painter.setPen(Qt::transparent);
    painter.drawRoundedRect(m_container->rect(), px(16), px(16), Qt::AbsoluteSize);
}

void Vivanto::updateButtonStates()
{
    setIcon(ui.LensCorrectBtn, kLensIcon, configFlag(&MyConfig::autoCorrection));
    const bool face = configFlag(&MyConfig::faceEnhance);
    setIcon(ui.FaceEnhanceBtn, kFaceIcon, face);
    if (!face)
        setIcon(ui.EyesEnlargeBtn, kEyesIcon, false);
    // The eyes flag has the last word: with face off and eyes on, both icons show as active. Only
    // icons change here, not the buttons' checked states.
    if (configFlag(&MyConfig::eyesEnlarge)) {
        setIcon(ui.FaceEnhanceBtn, kFaceIcon, true);
        setIcon(ui.EyesEnlargeBtn, kEyesIcon, true);
    } else {
        setIcon(ui.EyesEnlargeBtn, kEyesIcon, false);
    }
}

void Vivanto::SltLensCorrectBtn(bool checked)
{
    setIcon(ui.LensCorrectBtn, kLensIcon, checked);
    setReminderText(ui.LensCorrectBtn);
    m_actions.SltLensCorrectBtn(checked);
    m_reminder->hide();
}

void Vivanto::SltFaceEnhanceBtn(bool checked)
{
    if (checked) {
        setIcon(ui.FaceEnhanceBtn, kFaceIcon, true);
    } else {
        // Eye enlargement cannot stay on without face enhancement. m_actions hears only of the
        // face button, as setChecked emits no clicked.
        ui.EyesEnlargeBtn->setChecked(false);
        setIcon(ui.FaceEnhanceBtn, kFaceIcon, false);
        setIcon(ui.EyesEnlargeBtn, kEyesIcon, false);
    }
    m_actions.SltFaceEnhanceBtn(checked);
    setReminderText(ui.FaceEnhanceBtn);
    m_reminder->hide();
}

void Vivanto::SltEyesEnlargeBtn(bool checked)
{
    if (checked) {
        // The reverse of the rule in SltFaceEnhanceBtn: turning the eyes on turns the face on, and
        // only the eyes are reported.
        ui.FaceEnhanceBtn->setChecked(true);
        setIcon(ui.FaceEnhanceBtn, kFaceIcon, true);
        setIcon(ui.EyesEnlargeBtn, kEyesIcon, true);
    } else {
        setIcon(ui.EyesEnlargeBtn, kEyesIcon, false);
    }
    m_actions.SltEyesEnhanceBtn(checked);
    setReminderText(ui.EyesEnlargeBtn);
    m_reminder->hide();
}

void Vivanto::SltOutputButton()
{
    m_actions.showOutputSettingView(this);
}

void Vivanto::SltStyleBack(int, int) {}

void Vivanto::SltSliderChange(int pos, int num)
{
    if (pos < 0)
        pos = 0;
    // Percent becomes a level from 0 to 10: 37 gives 3 and 99 gives 9. The slider sends 100 only
    // at the ruler's right end, so level 10 is reached only there.
    const int value = num / 10;
    m_aiValue = value;
    m_actions.setSliderValue(pos, value);
}

void Vivanto::SltSliderPressed()
{
    // Saved before the before pane is collapsed, so that the release can put the divider back.
    // During the drag the after picture has the whole width.
    m_savedSplitter = m_splitter->saveState();
    m_splitter->setSizes({0, 1});
    m_splitter->setHandleWidth(0);
}

void Vivanto::SltSliderReleased()
{
    m_splitter->restoreState(m_savedSplitter);
    m_splitter->setHandleWidth(8);
}

void Vivanto::setSlider(int position, int value)
{
    // Keep this order: the pixmaps settle the ruler's place and width, the start is read from that
    // place, the end is counted from the start, and the handle may be placed by the end.
    m_slider->updatePixmaps();
    m_slider->updateRulerStart();
    m_slider->updateRulerEnd();
    m_slider->setHandlePosition(position);
    // Uses the same limit as MySlider::setHandlePosition, so a handle put at the ruler's end goes
    // with level 10 whatever value is passed.
    m_aiValue = position > 500 * g_scaleFactor ? 10 : value;
}

void Vivanto::retranslate()
{
    ui.retranslateUi(this);
}

void Vivanto::setReminderText(QAbstractButton* button)
{
    QString text;
    if (button == ui.AIEnhanceBtn)
        text = tr("AI Enhance");
    else if (button == ui.LensCorrectBtn)
        text = tr("Lens Correct");
    else if (button == ui.FaceEnhanceBtn)
        text = tr("Face Enhance");
    else
        text = tr("Eyes Enlarge");
    m_reminder->setText(text);
}

// The text must be set first, as the label's width is measured from it.
void Vivanto::showReminder(QAbstractButton* button)
{
    m_reminder->setFixedWidth(m_reminder->fontMetrics().horizontalAdvance(m_reminder->text()) + px(12));
    m_reminder->raise();
    // Centres the label on the button: for a button at 100 that is 38 wide, a label 98 wide starts
    // at 70.
    int x = button->x() - (m_reminder->width() - button->width()) / 2;
    if (x < 0)
        x = 0;
    // In the gap between the ruler and the buttons, never over the ruler's ticks (30 design
    // pixels 6 above the button covered their lower half, a long translation most of them).
    const int rulerBottom = m_slider->isVisible() ? m_slider->mapTo(this, QPoint(0, m_slider->height())).y() : 0;
    const int gap = button->y() - rulerBottom;
    int y = button->y() - px(30) - px(6);
    // At scale 1.0, a ruler ending at 800 and a button at 824 leave a gap of 24: the label becomes
    // 22 high and sits at 801. With a gap under 16 or a hidden slider it keeps its full height and
    // goes above the button.
    if (rulerBottom > 0 && gap >= px(16)) {
        m_reminder->setFixedHeight(qMin(px(30), gap - px(2)));
        y = rulerBottom + (gap - m_reminder->height()) / 2;
    } else {
        m_reminder->setFixedHeight(px(30));
    }
    m_reminder->move(x, y);
    m_reminder->show();
}

// Reacts to events without consuming them: the base filter's result lets each one go on to its
// widget.
bool Vivanto::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QAbstractButton*>(watched);
    const bool feature = button && (button == ui.AIEnhanceBtn || button == ui.LensCorrectBtn ||
                                    button == ui.FaceEnhanceBtn || button == ui.EyesEnlargeBtn);
    if (feature && event->type() == QEvent::Enter) {
        setReminderText(button);
        showReminder(button);
    } else if (feature && event->type() == QEvent::Leave) {
        m_reminder->hide();
    } else if (watched == m_container && event->type() == QEvent::Paint && m_splitter && m_splitter->isHidden()) {
        // While the splitter is shown, the panes draw the pictures instead.
        paintPicture();
    } else if (watched == this && event->type() == QEvent::WindowActivate) {
        m_actions.raisePreviewFrame();
    }
    return QWidget::eventFilter(watched, event);
}

void Vivanto::mousePressEvent(QMouseEvent* event)
{
    // An ignored press would be passed on by Qt to the parent widget; accepting it ends it here.
    event->accept();
}

void Vivanto::closeEvent(QCloseEvent* event)
{
    m_actions.updateLensCorrectAction();
    event->accept();
}
