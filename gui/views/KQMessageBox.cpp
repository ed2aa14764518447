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
#include <QRegularExpression>
#include <QTextDocument>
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

QString KQMessageBox::breakableText(const QString& text, const QFontMetrics& metrics, int width)
{
    if (Qt::mightBeRichText(text))
        return text;
    // A word wider than the line (a long file name) may break anywhere: a zero-width space
    // between its letters; everything else wraps at its spaces.
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QString out;
    int done = 0;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(done, m.capturedStart() - done);
        const QString w = m.captured();
        if (metrics.horizontalAdvance(w) <= width) {
            out += w;
        } else {
            for (int i = 0; i < w.size(); ++i) {
                out += w.at(i);
                if (i + 1 < w.size() && !w.at(i).isHighSurrogate())
                    out += QChar(0x200b);
            }
        }
        done = m.capturedEnd();
    }
    return out + text.mid(done);
}

int KQMessageBox::exec()
{
    const double s = SkinManager::instance()->scale();
    const int w = int(360 * s);
    int h = m_kqTitleLabel->text().isEmpty() ? int(100 * s) : int(140 * s);
    const int lw = w - int(40 * s);
    m_kqTextLabel->setFixedWidth(lw);

    const QFontMetrics metrics(m_kqTextLabel->font());
    m_kqTextLabel->setText(breakableText(m_kqTextLabel->text(), metrics, lw));
    const QString text = m_kqTextLabel->text();
    // The wrapped text's own height: each line shows, however many breaks it has.
    const int needed = m_kqTextLabel->heightForWidth(lw);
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
        const int height = qMax(lines * (lh + pad), needed);
        m_kqTextLabel->setMinimumHeight(height);
        h += height;
    } else {
        m_kqTextLabel->setAlignment(Qt::AlignCenter);
        m_kqTextLabel->setMinimumHeight(qMax(lh, needed));
        h += qMax(lh, needed);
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
