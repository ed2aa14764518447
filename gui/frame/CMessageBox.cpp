// Message box: buttons by standard-button bits, sizing from the text, run in a message frame.
#include "gui/frame/CMessageBox.h"

#include "gui/frame/CMsgFrame.h"
#include "gui/skin/SkinManager.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace {

enum Physical { First, Second, Third };

struct ButtonRow {
    int bit;
    Physical button;
    QDialogButtonBox::ButtonRole role;
    const char* caption;
};

// Processed top to bottom; a later row sharing a physical button wins.
const ButtonRow kButtonRows[] = {
    {QMessageBox::Ok, First, QDialogButtonBox::AcceptRole, QT_TRANSLATE_NOOP("CMessageBox", "OK")},
    {QMessageBox::Cancel, Third, QDialogButtonBox::RejectRole, QT_TRANSLATE_NOOP("CMessageBox", "Cancel")},
    {QMessageBox::Yes, First, QDialogButtonBox::YesRole, QT_TRANSLATE_NOOP("CMessageBox", "Yes")},
    {QMessageBox::No, Second, QDialogButtonBox::NoRole, QT_TRANSLATE_NOOP("CMessageBox", "No")},
    {QMessageBox::Retry, First, QDialogButtonBox::AcceptRole, QT_TRANSLATE_NOOP("CMessageBox", "Retry")},
    {QMessageBox::Apply, First, QDialogButtonBox::ApplyRole, QT_TRANSLATE_NOOP("CMessageBox", "Apply")},
    {QMessageBox::Ignore, Second, QDialogButtonBox::AcceptRole, QT_TRANSLATE_NOOP("CMessageBox", "Ignore")},
    {QMessageBox::Save, First, QDialogButtonBox::AcceptRole, QT_TRANSLATE_NOOP("CMessageBox", "Save")},
    {QMessageBox::Discard, Second, QDialogButtonBox::DestructiveRole,
     QT_TRANSLATE_NOOP("CMessageBox", "Don't Save")},
};

}  // namespace

CMessageBox::CMessageBox(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    CMessageBox::initFont();
    CMessageBox::buildUi();
    for (QPushButton* b : {m_firstButton, m_secondButton, m_thirdButton})
        connect(b, &QPushButton::clicked, this, &CMessageBox::Close);
    connect(m_textLabel, &QLabel::linkActivated, this, &CMessageBox::OpenUrl);
    // Links take the skin's accent: the default link blue is unreadable on a dark skin.
    QMap<QString, QColor> colours;
    SkinManager::instance()->colorValues(colours, QStringLiteral("Common"));
    if (colours.contains(QStringLiteral("Accent"))) {
        QPalette pal = m_textLabel->palette();
        pal.setColor(QPalette::Link, colours.value(QStringLiteral("Accent")));
        m_textLabel->setPalette(pal);
    }
    resetOptionalRows();
}

CMessageBox::~CMessageBox()
{
    // A button taken out of the button box has no parent; delete all three here.
    delete m_firstButton;
    delete m_secondButton;
    delete m_thirdButton;
}

void CMessageBox::initFont() { setFont(SkinManager::instance()->scaledFont(12, false)); }

void CMessageBox::buildUi()
{
    SkinManager* skin = SkinManager::instance();
    const double s = skin->scale();

    m_titleLabel = new QLabel(this);
    m_titleLabel->setFont(skin->scaledFont(20, true));
    m_textLabel = new QLabel(this);
    m_textLabel->setFont(skin->scaledFont(12, false));
    m_textLabel->setWordWrap(true);
    m_noteLabel = new QLabel(this);
    m_inputLabel = new QLabel(this);
    m_lineEdit = new QLineEdit(this);

    auto* inputRow = new QHBoxLayout;
    inputRow->setAlignment(Qt::AlignCenter);
    inputRow->setContentsMargins(int(20 * s), 0, int(20 * s), 0);
    inputRow->addWidget(m_inputLabel);
    inputRow->addWidget(m_lineEdit);

    m_firstButton = new QPushButton;
    m_secondButton = new QPushButton;
    m_thirdButton = new QPushButton;
    for (QPushButton* b : {m_firstButton, m_secondButton, m_thirdButton}) {
        b->setAutoDefault(false);
        b->setProperty(STYLE_KEY, "BLUE_GREEN_BTN");
        b->hide();
        b->setMinimumSize(int(100 * s), int(30 * s));
    }
    m_firstButton->setDefault(true);
    m_firstButton->setFocus();

    m_buttonBox = new QDialogButtonBox;
    m_buttonBox->setContentsMargins(0, 0, 0, 0);
    m_buttonBox->setFixedHeight(int(30 * s));

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 10);
    buttonRow->setSpacing(0);
    buttonRow->addStretch();
    buttonRow->addWidget(m_buttonBox);
    buttonRow->addStretch();

    auto* column = new QVBoxLayout;
    column->setContentsMargins(int(10 * s), 0, int(10 * s), int(20 * s));
    column->addWidget(m_titleLabel, 0, Qt::AlignCenter);
    column->addSpacing(10);
    column->addWidget(m_textLabel, 0, Qt::AlignCenter);
    column->addSpacing(10);
    column->addWidget(m_noteLabel, 0, Qt::AlignLeft);
    column->addSpacing(10);
    column->addLayout(inputRow);
    column->addStretch();
    column->addLayout(buttonRow);

    m_contentWidget = new QWidget(this);
    m_contentWidget->setLayout(column);
    auto* own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    own->addWidget(m_contentWidget);
}

void CMessageBox::resetOptionalRows()
{
    m_inputLabel->clear();
    m_inputLabel->hide();
    m_lineEdit->hide();
    m_noteLabel->clear();
    m_noteLabel->hide();
}

void CMessageBox::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

void CMessageBox::setTitle(const QString& text)
{
    m_titleLabel->setText(text);
    setWindowTitle(QString());
}

void CMessageBox::setText(const QString& text) { m_textLabel->setText(text); }

void CMessageBox::setInputLabel(const QString& text)
{
    m_inputLabel->setText(text);
    m_inputLabel->setVisible(!text.isEmpty());
    m_lineEdit->setVisible(!text.isEmpty());
}

void CMessageBox::setStandardButtons(QMessageBox::StandardButtons buttons)
{
    QPushButton* physical[3] = {m_firstButton, m_secondButton, m_thirdButton};
    for (QPushButton* b : physical) {
        m_buttonBox->removeButton(b);
        b->hide();
    }
    const ButtonRow* chosen[3] = {nullptr, nullptr, nullptr};
    for (const ButtonRow& row : kButtonRows) {
        if (buttons & row.bit)
            chosen[row.button] = &row;
    }
    for (int i = 0; i < 3; ++i) {
        if (!chosen[i])
            continue;
        QPushButton* b = physical[i];
        m_buttonBox->addButton(b, chosen[i]->role);
        b->setText(tr(chosen[i]->caption));
        b->setProperty("value", chosen[i]->bit);
        b->show();
    }
}

void CMessageBox::setButtonText(int button, const QString& text)
{
    QPushButton* target = nullptr;
    switch (button) {
    case QMessageBox::Ok:
    case QMessageBox::Save:
    case QMessageBox::Yes:
    case QMessageBox::Retry:
    case QMessageBox::Apply: target = m_firstButton; break;
    case QMessageBox::No:
    case QMessageBox::Ignore:
    case QMessageBox::Discard: target = m_secondButton; break;
    case QMessageBox::Cancel: target = m_thirdButton; break;
    default: return;
    }
    target->setText(text);
}

QString CMessageBox::inputText() const { return m_lineEdit->text().trimmed(); }

int CMessageBox::exec()
{
    const double s = SkinManager::instance()->scale();
    const int w = int(360 * s);
    int h = m_titleLabel->text().isEmpty() ? int(100 * s) : int(160 * s);
    const int lw = w - int(40 * s);
    m_textLabel->setFixedWidth(lw);

    const QFontMetrics metrics(m_textLabel->font());
    const int lh = metrics.height();
    const int tw = metrics.horizontalAdvance(m_textLabel->text());
    const int pad = int(4 * s);
    if (tw > lw) {
        const int lines = tw / lw + (tw % lw ? 1 : 0);
        m_textLabel->setFixedHeight(lines * (lh + pad));
        h += lines * (lh + pad);
    } else {
        m_textLabel->setAlignment(Qt::AlignCenter);
        m_textLabel->setFixedHeight(lh);
        h += lh;
    }
    if (!m_noteLabel->text().isEmpty())
        h += lh;
    if (!m_inputLabel->text().isEmpty()) {
        m_lineEdit->clear();
        h += lh;
    }
    resize(w, h);
    return runInFrame();
}

int CMessageBox::runInFrame(const char* styleKey, const QString& titleObjectName)
{
    QWidget* owner = parentWidget();
    int answer = 0;
    {
        CMsgFrame frame(this, owner, CAbstractFrame::CloseHint, QPixmap(), 0);
        frame.move(placeOver(owner, frame.geometry()));
        if (styleKey)
            frame.setProperty(STYLE_KEY, styleKey);
        if (!titleObjectName.isEmpty())
            frame.setTitleObjectName(titleObjectName);
        answer = frame.exec();
        // However the frame ended, the box must not die with it.
        if (parentWidget() == &frame)
            setParent(owner);
    }
    return answer;
}

namespace {
const char kClearOf[] = "MESSAGE_BOX_CLEAR_OF";
}  // namespace

void CMessageBox::keepClearOf(QWidget* owner, QWidget* area)
{
    if (owner)
        owner->setProperty(kClearOf, QVariant::fromValue<QObject*>(area));
}

QPoint CMessageBox::placeOver(QWidget* owner, const QRect& centred)
{
    if (!owner)
        return centred.topLeft();
    auto* area = qobject_cast<QWidget*>(owner->property(kClearOf).value<QObject*>());
    if (!area || !area->isVisible() || area->window() != owner->window())
        return centred.topLeft();
    const QRect keep(area->mapToGlobal(QPoint(0, 0)), area->size());
    // A box that hides the whole area, or none of it, cuts nothing.
    if (!centred.intersects(keep) || centred.contains(keep))
        return centred.topLeft();
    const QWidget* top = owner->window();
    const QRect room(top->mapToGlobal(QPoint(0, 0)), top->size());
    const int gap = int(10 * SkinManager::instance()->scale());
    QRect below = centred;
    below.moveTop(keep.bottom() + 1 + gap);
    if (below.bottom() <= room.bottom())
        return below.topLeft();
    QRect above = centred;
    above.moveBottom(keep.top() - 1 - gap);
    if (above.top() >= room.top())
        return above.topLeft();
    return centred.topLeft();
}

bool CMessageBox::isMailAddress(const QString& target)
{
    static const QRegularExpression mail(
        QStringLiteral("\\A(?:\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*)\\z"),
        QRegularExpression::UseUnicodePropertiesOption);
    return mail.match(target).hasMatch();
}

void CMessageBox::CloseSlot()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    done(button ? button->property("value").toInt() : int(QMessageBox::Cancel));
}

void CMessageBox::Close()
{
    CloseSlot();
    close();
}

void CMessageBox::OpenUrl(const QString& strUrl)
{
    if (isMailAddress(strUrl))
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + strUrl));
    else
        QDesktopServices::openUrl(QUrl(strUrl));
}

MyMessageBox::MyMessageBox(const QString& title, const QString& text, QWidget* parent,
                           Qt::WindowFlags flags)
    : CMessageBox(parent, flags)
{
    setTitle(title);
    setText(text);
    setStandardButtons(QMessageBox::Ok);
}

MyMessageBox::MyMessageBox(const QString& title, const QString& text,
                           QMessageBox::StandardButtons buttons, QWidget* parent, Qt::WindowFlags flags)
    : CMessageBox(parent, flags)
{
    setTitle(title);
    setText(text);
    setStandardButtons(buttons);
}

MyMessageBox::MyMessageBox(const QString& title, const QString& text, const QString& inputLabel,
                           QMessageBox::StandardButtons buttons, QWidget* parent, Qt::WindowFlags flags)
    : CMessageBox(parent, flags)
{
    setTitle(title);
    setText(text);
    setInputLabel(inputLabel);
    setStandardButtons(buttons);
}

MyMessageBox::MyMessageBox(QWidget* parent, Qt::WindowFlags flags) : CMessageBox(parent, flags) {}
