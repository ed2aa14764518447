// Title bar: widgets, layout by mode, sizes × scale and skin images.
#include "gui/frame/TitleBar.h"

#include "gui/controls/CPushButton.h"
#include "gui/skin/SkinManager.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QMovie>
#include <QStyle>

namespace {

QHBoxLayout* newGroup(double scale)
{
    auto* group = new QHBoxLayout;
    group->setContentsMargins(int(5 * scale), 0, 0, 0);
    group->setSpacing(1);
    return group;
}

}  // namespace

TitleBar::TitleBar(int layoutMode, QWidget* parent) : QWidget(parent), m_layoutMode(layoutMode)
{
    setAutoFillBackground(true);
    createWidgets();
    createLayout();
    updateImages();
    setStyleKeys();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString TitleBar::movieFile() const
{
    return SkinManager::instance()->skinFolder() + QStringLiteral("image/titlebar_bugreport.gif");
}

void TitleBar::createWidgets()
{
    const double scale = SkinManager::instance()->scale();

    m_settings = new MyButton(this);
    m_help = new MyButton(this);
    m_feedback = new MyButton(this);
    retranslate();
    m_settings->setProperty("Animation", true);
    m_help->setProperty("Animation", true);

    m_minimize = new MyButton(this);
    m_maximize = new MyButton(this);
    m_restore = new MyButton(this);
    m_close = new MyButton(this);
    for (MyButton* b : {m_minimize, m_maximize, m_restore, m_close})
        b->setProperty("Animation", true);
    m_close->setFocusPolicy(Qt::NoFocus);

    m_nvidia = new MyButton(this);
    m_amd = new MyButton(this);
    m_intel = new MyButton(this);
    for (MyButton* b : {m_nvidia, m_amd, m_intel}) {
        b->setProperty("Animation", true);
        b->hide();
    }

    m_titleLabel = new QLabel(this);
    m_iconLabel = new QLabel(this);
    m_badgeSeparator = new QLabel(this);
    m_toolSeparator = new QLabel(this);
    m_animationLabel = new QLabel(this);

    m_movie = new QMovie(movieFile(), "GIF", m_animationLabel);

    m_buttonSize = QSize(32, 28);
    m_titleHeight = 30;
    updateSizes();

    for (MyButton* b : {m_settings, m_help, m_feedback, m_minimize, m_maximize, m_restore, m_close,
                        m_nvidia, m_amd, m_intel})
        b->setAutoDefault(false);
    m_restore->hide();

    m_animationLabel->setMovie(m_movie);
    m_animationLabel->hide();
    m_movie->stop();

    // The animation plays on the help button's face.
    auto* onHelp = new QHBoxLayout(m_help);
    onHelp->setContentsMargins(0, int(2 * scale), 0, 0);
    onHelp->setSpacing(0);
    onHelp->addWidget(m_animationLabel, 0, Qt::AlignCenter);
}

void TitleBar::createLayout()
{
    const double scale = SkinManager::instance()->scale();

    QHBoxLayout* titleGroup = newGroup(scale);
    titleGroup->addWidget(m_iconLabel);
    titleGroup->addSpacing(5);
    titleGroup->addWidget(m_titleLabel);

    QHBoxLayout* buttonGroup = newGroup(scale);
    buttonGroup->addWidget(m_intel);
    buttonGroup->addWidget(m_amd);
    buttonGroup->addWidget(m_nvidia);
    buttonGroup->addWidget(m_feedback);
    buttonGroup->addWidget(m_badgeSeparator, 0, Qt::AlignTop);
    buttonGroup->addWidget(m_settings);
    buttonGroup->addWidget(m_help);
    buttonGroup->addWidget(m_toolSeparator, 0, Qt::AlignTop);
    buttonGroup->addWidget(m_minimize);
    buttonGroup->addWidget(m_maximize);
    buttonGroup->addWidget(m_restore);
    buttonGroup->addWidget(m_close);

    QHBoxLayout* emptyGroup = newGroup(scale);

    m_background = new QWidget(this);
    m_background->setObjectName(QStringLiteral("titleBackground"));
    auto* grid = new QGridLayout(m_background);
    grid->setContentsMargins(int(5 * scale), 0, 0, 0);
    const Qt::Alignment alignments[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int c = 0; c < 3; ++c) {
        m_columns[c] = new QWidget(m_background);
        grid->addWidget(m_columns[c], 0, c, alignments[c]);
        grid->setColumnStretch(c, 1);
    }

    QHBoxLayout* order[3] = {titleGroup, emptyGroup, buttonGroup};
    if (m_layoutMode == 1) {
        order[0] = emptyGroup;
        order[1] = titleGroup;
    }
    if (m_layoutMode == 2) {
        // Nothing is placed: the groups live on a hidden holder so only the background shows.
        auto* holder = new QWidget(this);
        auto* holderLayout = new QHBoxLayout(holder);
        for (QHBoxLayout* g : order)
            holderLayout->addLayout(g);
        holder->hide();
    } else {
        for (int c = 0; c < 3; ++c)
            m_columns[c]->setLayout(order[c]);
    }

    auto* own = new QHBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    own->setSpacing(0);
    own->addWidget(m_background);
}

void TitleBar::setStyleKeys()
{
    m_titleLabel->setProperty(STYLE_KEY, "TITLE_LABEL");
    m_badgeSeparator->setProperty(STYLE_KEY, "LINE_LABEL");
    m_toolSeparator->setProperty(STYLE_KEY, "LINE_LABEL");
    m_settings->setProperty(STYLE_KEY, "SETTING_BTN");
    m_help->setProperty(STYLE_KEY, "HELP_BTN");
    m_feedback->setProperty(STYLE_KEY, "FEEDBACK_BTN");
    m_minimize->setProperty(STYLE_KEY, "MINIMIZE_BTN");
    m_maximize->setProperty(STYLE_KEY, "MAXIMIZE_BTN");
    m_restore->setProperty(STYLE_KEY, "RESTORE_BTN");
    m_close->setProperty(STYLE_KEY, "CLOSE_BTN");
    m_intel->setProperty(STYLE_KEY, "INTEL_BTN");
    m_amd->setProperty(STYLE_KEY, "AMD_BTN");
    m_nvidia->setProperty(STYLE_KEY, "NVIDIA_BTN");
    // The frame emits these bits as its Option signal.
    m_settings->setProperty("BUTTON_TYPE", 16);
    m_help->setProperty("BUTTON_TYPE", 32);
    m_feedback->setProperty("BUTTON_TYPE", 128);
}

void TitleBar::retranslate()
{
    m_settings->setToolTip(tr("Settings"));
    m_help->setToolTip(tr("Help center"));
    m_feedback->setToolTip(tr("feedback"));
}

void TitleBar::setOptionalWidgetsVisible(bool on)
{
    const QList<QWidget*> optional = {m_settings, m_help,  m_feedback,       m_minimize,      m_maximize, m_close,
                                      m_intel,    m_amd,   m_nvidia,         m_badgeSeparator, m_toolSeparator,
                                      m_restore};
    for (QWidget* w : optional)
        w->setVisible(on);
}

void TitleBar::updateSizes()
{
    SkinManager* skin = SkinManager::instance();
    const double scale = skin->scale();
    setFixedHeight(int(m_titleHeight * scale));
    const QSize button(int(m_buttonSize.width() * scale), int(m_buttonSize.height() * scale));
    for (MyButton* b : {m_settings, m_help, m_feedback, m_minimize, m_maximize, m_restore, m_close,
                        m_intel, m_amd, m_nvidia})
        b->setFixedSize(button);
    m_badgeSeparator->setFixedHeight(int(23 * scale));
    m_toolSeparator->setFixedHeight(int(23 * scale));
    skin->scaleMovie(m_movie, false);
}

void TitleBar::updateImages()
{
    const bool running = m_movie->state() == QMovie::Running;
    m_movie->stop();
    m_movie->setFileName(movieFile());
    if (running)
        m_movie->start();

    SkinManager* skin = SkinManager::instance();
    skin->ChangePart(QStringLiteral("Common"));
    m_minimize->changeIcon(QStringLiteral("min"));
    m_maximize->changeIcon(QStringLiteral("max"));
    m_close->changeIcon(QStringLiteral("exit"));
    m_restore->changeIcon(QStringLiteral("restore"));

    skin->ChangePart(QStringLiteral("title"));
    m_settings->changeIcon(QStringLiteral("settings"));
    m_help->changeIcon(QStringLiteral("help"));
    m_feedback->changeIcon(QStringLiteral("feedback"));
    m_nvidia->changeIcon(QStringLiteral("nvidia"));
    m_amd->changeIcon(QStringLiteral("amd"));
    m_intel->changeIcon(QStringLiteral("intel"));

    const QPixmap line = skin->getPixmap(QStringLiteral("line"));
    m_badgeSeparator->setPixmap(line);
    m_toolSeparator->setPixmap(line);
}

void TitleBar::setButtonSize(const QSize& size)
{
    m_buttonSize = size;
    updateSizes();
}

void TitleBar::setTitleHeight(int height)
{
    m_titleHeight = height;
    updateSizes();
}

void TitleBar::setBackgroundObjectName(const QString& name)
{
    m_background->setObjectName(name);
    m_background->style()->unpolish(m_background);
    m_background->style()->polish(m_background);
    m_background->update();
}

QWidget* TitleBar::columnWidget(int column) const
{
    return column >= 0 && column < 3 ? m_columns[column] : nullptr;
}

QHBoxLayout* TitleBar::columnLayout(int column) const
{
    QWidget* w = columnWidget(column);
    return w ? qobject_cast<QHBoxLayout*>(w->layout()) : nullptr;
}

void TitleBar::insertWidgetAfterTitle(QWidget* widget, int spacing)
{
    QHBoxLayout* group = columnLayout(0);
    if (!widget || !group)
        return;
    const int title = group->indexOf(m_titleLabel);
    if (title < 0) {
        group->insertWidget(0, widget);
        group->insertSpacing(1, spacing);
        return;
    }
    group->insertWidget(title + 1, widget);
    group->insertSpacing(title + 1, spacing);
}

void TitleBar::addWidget(QWidget* widget, int spacing)
{
    QHBoxLayout* group = columnLayout(1);
    if (!widget || !group)
        return;
    group->addWidget(widget);
    group->addSpacing(spacing);
}

void TitleBar::insertWidgetBeforeMinimize(QWidget* widget, int spacing)
{
    QHBoxLayout* group = columnLayout(2);
    if (!widget || !group)
        return;
    int at = group->indexOf(m_minimize);
    if (at < 0)
        at = group->count();
    group->insertWidget(at, widget);
    group->insertSpacing(at + 1, spacing);
}

void TitleBar::setTitleText(const QString& strTitle) { m_titleLabel->setText(strTitle); }

void TitleBar::setTitleIcon(const QPixmap& icon)
{
    if (icon.isNull()) {
        m_iconLabel->hide();
        return;
    }
    m_iconLabel->setPixmap(icon);
    m_iconLabel->show();
}
