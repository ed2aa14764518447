// MyBugReportView: the bug-report dialog.
#include "views/dialogs/BugreportView.h"

#include <QCloseEvent>
#include <QDir>

#include "common/FileUtils.h"
#include "common/SystemUtils.h"
#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "gui/skin/DesignScale.h"
#include "gui/skin/SkinManager.h"

// Builds the form, fills in the stored sender, replaces the form's fixed measures with scaled
// ones, and connects the signals last. Because of that order the prefilled text triggers no slot:
// Submit stays disabled until the user changes one of the three fields.
MyBugReportView::MyBugReportView(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setupUi(this);

    const QString storedEmail = g_config ? g_config->customEmail() : QString();
    const QString storedName = g_config ? g_config->customName() : QString();
    if (storedEmail.isEmpty())
        EmailEdit->setPlaceholderText(tr("Email"));
    else
        EmailEdit->setText(storedEmail);
    if (storedName.isEmpty())
        NameEdit->setPlaceholderText(tr("Name"));
    else
        NameEdit->setText(storedName);
    sendPending = false;
    AddButton->setButtonType(static_cast<BUTTON_TYPE>(0));
    AddButton->setIconMargin(px(3));
    AddButton->setTextMargin(px(5));
    PathLabel->hide();
    CloseBtn->hide();
    SubmitButton->setEnabled(false);
    textEdit->setPlaceholderText(
        tr("If any problem or error occurs, please send us with detailed description and screenshots."));

    setFixedSize(px(516), px(396));
    EmailEdit->setFixedHeight(px(25));
    NameEdit->setFixedHeight(px(25));
    // The form's column has six rows and each insert shifts the later ones, so the odd positions
    // fall between rows: 18 under the prompt, 8 under the inputs, 8 under the warning, 12 under
    // the description, 18 above the submit row. Adding a row to the form means renumbering these.
    verticalLayout->insertSpacing(1, px(18));
    verticalLayout->insertSpacing(3, px(8));
    verticalLayout->insertSpacing(5, px(8));
    verticalLayout->insertSpacing(7, px(12));
    verticalLayout->insertSpacing(9, px(18));
    verticalLayout->setContentsMargins(px(32), px(27), px(32), px(18));
    adjustForLanguage();
    CloseBtn->setFixedSize(px(10), px(10));
    SubmitButton->setFixedSize(px(118), px(32));

    const std::pair<QWidget*, const char*> keys[] = {
        {PromptLabel, "BUG_PROMPT"}, {EmailEdit, "BUG_INFOEDIT"}, {NameEdit, "BUG_INFOEDIT"},
        {WarningLabel, "BUG_WARNING"}, {AddButton, "BUG_ADD"},    {PathLabel, "BUG_PATH"},
        {CloseBtn, "BUG_CLOSE"},     {SubmitButton, "BUG_SEND"}};
    for (const auto& k : keys)
        k.first->setProperty(STYLE_KEY, QString::fromLatin1(k.second));

    SkinManager* skin = SkinManager::instance();
    // The skin is a shared instance with one current part, so each part is chosen just before its
    // pictures are used; swapping these lines would look up the wrong part.
    skin->ChangePart(QStringLiteral("Popup"));
    AddButton->changeIcon(QStringLiteral("Attachment"));
    skin->ChangePart(QStringLiteral("Common"));
    CloseBtn->setIcon(QIcon(skin->getPixmap(QStringLiteral("exit"))));
    CloseBtn->setIconSize(QSize(px(10), px(10)));

    auto* buttonLayout = new QVBoxLayout(SubmitButton);
    buttonLayout->setContentsMargins(px(8), 0, 0, 0);
    // Lies inside the submit button, so the animation shows on the button itself; setSending()
    // shows and hides it.
    loadingLabel = new QLabel(SubmitButton);
    loadingLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    buttonLayout->addWidget(loadingLabel);
    loadingMovie = new QMovie(QStringLiteral(":/Norvale/Resources/img/outputloading.gif"), QByteArray(), this);
    loadingMovie->setScaledSize(QSize(px(20), px(20)));
    loadingLabel->setMovie(loadingMovie);
    loadingLabel->hide();

    // Default chooser. It reads the filter when it is called, so setFileFilter() still takes
    // effect after construction.
    askFile_ = [this](QWidget* parentWidget) {
        return askOpenFile(parentWidget, tr("Add Attachment"), g_config ? g_config->userDataDir() : QString(),
                           fileFilter_);
    };

    connect(AddButton, &QPushButton::clicked, this, &MyBugReportView::SltAddAnnex);
    connect(SubmitButton, &QPushButton::clicked, this, &MyBugReportView::SltReport);
    connect(textEdit, &QTextEdit::selectionChanged, this, &MyBugReportView::SltContentEdit);
    connect(CloseBtn, &QPushButton::clicked, this, &MyBugReportView::SltDeleteFile);
    connect(EmailEdit, &QLineEdit::textChanged, this, &MyBugReportView::SltLineChanged);
    connect(NameEdit, &QLineEdit::textChanged, this, &MyBugReportView::SltLineChanged);
    connect(textEdit, &QTextEdit::textChanged, this, &MyBugReportView::SltTextChanged);
}

MyBugReportView::~MyBugReportView() = default;

// Sets the width the attachment caption needs in the current language, such as px(130) for "en".
// With another language or no config the button keeps its size.
void MyBugReportView::adjustForLanguage()
{
    const QString language = g_config ? g_config->language() : QString();
    int width = 0;
    if (language == QLatin1String("zh")) width = 90;
    else if (language == QLatin1String("en")) width = 130;
    else if (language == QLatin1String("jp")) width = 160;
    else if (language == QLatin1String("fr")) width = 170;
    else if (language == QLatin1String("de")) width = 150;
    if (width > 0)
        AddButton->setFixedSize(px(width), px(24));
}

void MyBugReportView::SltLineChanged(QString)
{
    // Reads both fields whatever the argument, which lets SltTextChanged() pass an empty one.
    // Blanks count as filled, and the description is not required.
    SubmitButton->setEnabled(!EmailEdit->text().isEmpty() && !NameEdit->text().isEmpty());
}

void MyBugReportView::SltTextChanged()
{
    SltLineChanged(QString());
}

void MyBugReportView::SltReport()
{
    // Disabled before the handler runs, so a second click cannot start another send;
    // setSending(false) enables it again.
    SubmitButton->setEnabled(false);
    if (send_)
        send_(this);
}

void MyBugReportView::SltStopReport()
{
    if (stop_)
        stop_(this);
}

void MyBugReportView::closeEvent(QCloseEvent* event)
{
    // Runs on every close, even when nothing is being sent, so the stop handler has to cope with
    // that.
    SltStopReport();
    QDialog::closeEvent(event);
}

void MyBugReportView::SltAddAnnex()
{
    annexPath = askFile_ ? askFile_(this) : QString();
    // Splitting an empty path still yields one empty part, so last() is valid after a cancelled
    // choice too.
    annexName = toNativePath(annexPath).split(QDir::separator()).last();
    if (annexPath.isEmpty())
        return;
    PathLabel->setText(annexName);
    PathLabel->show();
    CloseBtn->show();
    AddButton->setText(QString());
    // One attachment at most: the button shrinks to its icon and stays disabled until
    // SltDeleteFile() restores it.
    AddButton->setEnabled(false);
    AddButton->setFixedSize(px(26), px(24));
}

void MyBugReportView::SltDeleteFile()
{
    annexPath.clear();
    annexName.clear();
    PathLabel->setText(QString());
    PathLabel->hide();
    CloseBtn->hide();
    AddButton->setText(tr("Add Attachment"));
    AddButton->setEnabled(true);
    adjustForLanguage();
}

void MyBugReportView::showEmailError()
{
    EmailEdit->setStyleSheet(QStringLiteral("border: 2px solid #ff0000;"));
    WarningLabel->setText(tr("Email Format is Incorrect."));
}

void MyBugReportView::clearEmailError()
{
    WarningLabel->setText(QString());
    // Sets a grey border instead of dropping the style sheet, so from here on the widget's own
    // rule decides the border, not the skin.
    EmailEdit->setStyleSheet(QStringLiteral("border: 2px solid #b6b6b6;"));
}

void MyBugReportView::setSending(bool on)
{
    if (!loadingMovie)
        return;
    if (on) {
        loadingMovie->start();
        loadingLabel->show();
    } else {
        loadingMovie->stop();
        loadingLabel->hide();
        SubmitButton->setEnabled(true);
    }
}

void MyBugReportView::setSendResult(int code)
{
    // 0 makes sendResult() true and 1 makes it false; other codes leave the earlier result
    // standing.
    if (code == 0)
        sendPending = true;
    else if (code == 1)
        sendPending = false;
}
