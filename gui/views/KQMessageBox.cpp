// Application message box: a leaner content than the base box, sized with line breaks.
#include "gui/views/KQMessageBox.h"

#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "gui/skin/SkinManager.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KQMessageBox::KQMessageBox(const QString& title, const QString& text,
                           QMessageBox::StandardButtons buttons, QWidget* parent, bool checkBox,
                           Qt::WindowFlags flags)
    : MyMessageBox(parent, flags), m_wantCheckBox(checkBox)
{
    buildUi();
    if (m_checkBox)
        connect(m_checkBox, &QCheckBox::stateChanged, this, &KQMessageBox::TipsSlot);
    setTitle(title);
    setText(text);
    setStandardButtons(buttons);
}

void KQMessageBox::buildUi()
{
    SkinManager* skin = SkinManager::instance();
    const double s = skin->scale();

    // The base content stays a (hidden) child; only the layout goes.
    delete layout();
    if (m_contentWidget)
        m_contentWidget->hide();

    m_kqTitleLabel = new QLabel(this);
    m_kqTitleLabel->setFont(skin->scaledFont(20, true));
    m_kqTextLabel = new QLabel(this);
    m_kqTextLabel->setFont(skin->scaledFont(12, false));
    m_kqTextLabel->setScaledContents(true);
    m_kqTextLabel->setWordWrap(true);

    for (QPushButton* b : {m_firstButton, m_secondButton, m_thirdButton}) {
        b->setAutoDefault(false);
        b->hide();
        b->setMinimumSize(int(100 * s), int(30 * s));
    }
    m_firstButton->setDefault(true);
    m_firstButton->setFocus();

    m_buttonBox->setContentsMargins(0, 0, 0, 0);
    m_buttonBox->setFixedHeight(int(30 * s));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addStretch();
    buttonRow->addWidget(m_buttonBox);
    buttonRow->addStretch();

    auto* column = new QVBoxLayout;
    column->setContentsMargins(int(10 * s), 0, int(10 * s), int(20 * s));
    column->addWidget(m_kqTitleLabel, 0, Qt::AlignCenter);
    column->addSpacing(10);
    column->addWidget(m_kqTextLabel, 0, Qt::AlignCenter);
    column->addStretch();
    column->addLayout(buttonRow);

    if (m_wantCheckBox) {
        m_checkBox = new QCheckBox(this);
        m_checkBox->setFixedHeight(int(15 * s));
        column->addStretch();
        column->addWidget(m_checkBox, 0, Qt::AlignCenter);
    }

    m_kqContentWidget = new QWidget(this);
    m_kqContentWidget->setLayout(column);
    auto* own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    own->addWidget(m_kqContentWidget);
}

void KQMessageBox::setTitle(const QString& text) { m_kqTitleLabel->setText(text); }

void KQMessageBox::setText(const QString& text) { m_kqTextLabel->setText(text); }

void KQMessageBox::setCheckBoxText(const QString& text)
{
    if (m_checkBox)
        m_checkBox->setText(text);
}

int KQMessageBox::exec()
{
    const double s = SkinManager::instance()->scale();
    const int w = int(360 * s);
    int h = m_kqTitleLabel->text().isEmpty() ? int(100 * s) : int(140 * s);
    const int lw = w - int(40 * s);
    m_kqTextLabel->setFixedWidth(lw);

    const QString text = m_kqTextLabel->text();
    const QFontMetrics metrics(m_kqTextLabel->font());
    const int lh = metrics.height();
    int tw = metrics.horizontalAdvance(text);
    const int pad = int(4 * s);

    // Line breaks: one label width for a single break, one per break after the first.
    const int breaks = text.count(QLatin1Char('\n'));
    if (breaks == 1)
        tw += lw;
    else if (breaks >= 2)
        tw += (breaks - 1) * lw;

    if (tw > lw) {
        const int lines = tw / lw + (tw % lw ? 1 : 0);
        m_kqTextLabel->setMinimumHeight(lines * (lh + pad));
        h += lines * (lh + pad);
    } else {
        m_kqTextLabel->setAlignment(Qt::AlignCenter);
        m_kqTextLabel->setMinimumHeight(lh);
        h += lh;
    }
    resize(w, h);
    return runInFrame("KQMSG_WIDGET", QStringLiteral("KQMessageBox"));
}

void KQMessageBox::TipsSlot(int)
{
    if (objectName() != QLatin1String("Duplicate name") || !m_checkBox || !g_config)
        return;
    g_config->setShowTips(!m_checkBox->isChecked(), false);
}
