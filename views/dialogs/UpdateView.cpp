// MyUpdateView: the software-update view.
#include "views/dialogs/UpdateView.h"

#include <QTimer>

#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "gui/skin/DesignScale.h"
#include "gui/skin/SkinManager.h"
#include "services/update/RequestClient.h"

// setupUi has to run first, because it creates every widget the rest of the constructor sizes,
// styles and connects. The two function defaults can be replaced through the setters, and each is
// tested for being empty before it is called.
MyUpdateView::MyUpdateView(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setupUi(this);
    recordText_ = [] { return updateWhatsNew(); };
    openLink_ = [](const QString& link) { openWebLink(link); };
    // setupUi leaves the failed page current, so switch to the checking page. Page 0 is never held
    // back by the retry delay.
    setPage(0);

    progressBar->setFixedSize(px(284), px(16));
    for (QPushButton* b : {RetryButton, OKButton, SkipButton, UpdateButton})
        b->setFixedSize(px(118), px(32));
    // The indexes count the layout's items, earlier gaps included. The first call puts 25 between
    // the version row and the notes; the notes are then item 2, so index 3 puts 34 between them
    // and the buttons. Swapping the calls would move the gaps.
    verticalLayout_7->insertSpacing(1, px(25));
    verticalLayout_7->insertSpacing(3, px(34));
    verticalLayout_8->setContentsMargins(0, 0, 0, px(18));

    const std::pair<QWidget*, const char*> keys[] = {
        {LastLabel, "UPDATE_LATEST"},   {CurrentLabel, "UPDATE_CURRENT"}, {NewInfoBrowser, "UPDATE_CONTEXT"},
        {SkipButton, "UPDATE_SKIP"},    {UpdateButton, "UPDATE_BTN"},     {NewestLabel, "UPDATE_NEWEST"},
        {PresentLabel, "UPDATE_PRESENT"}, {OKButton, "UPDATE_BTN"},       {RetryButton, "UPDATE_BTN"},
        {FailedLabel, "UPDATE_FAILED"}};
    for (const auto& k : keys)
        k.first->setProperty(STYLE_KEY, QString::fromLatin1(k.second));

    const QPixmap logo = SkinManager::instance()->logoPixmap(SkinManager::LogoIconLarge);
    if (!logo.isNull()) {
        const QPixmap fitted =
            logo.scaled(px(120), px(120), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        for (QLabel* l : {iconLabel, IconLabel, IconLabel_2, IconLabel_3})
            l->setPixmap(fitted);
    }
    checking = false;
    // The versions and messages come from the update service: text, never markup whose
    // images (local files too) the service would choose.
    for (QLabel* l : {LastLabel, CurrentLabel, NewestLabel, PresentLabel, FailedLabel})
        l->setTextFormat(Qt::PlainText);

    connect(OKButton, &QPushButton::clicked, this, &MyUpdateView::SltOkBtn);
    connect(SkipButton, &QPushButton::clicked, this, &MyUpdateView::SltSkipVersion);
    connect(UpdateButton, &QPushButton::clicked, this, &MyUpdateView::SltUpdate);
    connect(RetryButton, &QPushButton::clicked, this, &MyUpdateView::SltRetry);
    setPage(0);
}

MyUpdateView::~MyUpdateView() = default;

QString MyUpdateView::runningVersion() const
{
    return editionVersion();
}

namespace {
constexpr int kRetryCheckingMs = 1000;
}  // namespace

// Shows a page, or holds it back when it comes within a second of a retry. For example, page 3
// arriving 200 ms after the retry starts an 800 ms timer; if page 1 follows at 500 ms it replaces
// the 3, and only page 1 is shown.
void MyUpdateView::setPage(int page)
{
    if (page != 0 && retryShown.isValid() && retryShown.elapsed() < kRetryCheckingMs) {
        const bool waiting = pendingPage != -1;
        pendingPage = page;
        if (!waiting)
            QTimer::singleShot(int(kRetryCheckingMs - retryShown.elapsed()), this, [this] {
                const int next = pendingPage;
                pendingPage = -1;
                // Ends the hold before the call below, which would otherwise park the page again
                // if the timer fired slightly early.
                retryShown.invalidate();
                if (next != -1)
                    setPage(next);
            });
        return;
    }
    // Going back to checking drops a parked answer; its timer then finds -1 and changes no page.
    if (page == 0)
        pendingPage = -1;
    // Texts are read here, when the page is really shown, so the version or message must be set
    // before the page is chosen.
    switch (page) {
    case 1:
        LastLabel->setText(QStringLiteral("%1:%2").arg(tr("Newest Version"), newestVersion));
        CurrentLabel->setText(QStringLiteral("%1:%2").arg(tr("Current Version"), runningVersion()));
        // The service writes these notes: shown as they are, never as rich text whose links
        // and images (local files too) the service would choose.
        NewInfoBrowser->setPlainText(recordText_ ? recordText_() : QString());
        stackedWidget->setCurrentIndex(1);
        setFixedSize(px(496), px(436));
        break;
    case 2:
        NewestLabel->setText(pageMessage);
        PresentLabel->setText(QStringLiteral("%1:%2").arg(tr("Version"), runningVersion()));
        stackedWidget->setCurrentIndex(2);
        setFixedSize(px(496), px(248));
        break;
    case 3:
        FailedLabel->setText(pageMessage);
        stackedWidget->setCurrentIndex(3);
        setFixedSize(px(496), px(248));
        break;
    case 0:
        stackedWidget->setCurrentIndex(0);
        setFixedSize(px(496), px(248));
        break;
    default:
        stackedWidget->setCurrentIndex(0);
        break;
    }
}

void MyUpdateView::SltOkBtn()
{
    close();
}

void MyUpdateView::SltSkipVersion()
{
    if (g_config)
        g_config->setSkipVersion(newestVersion, false);
    close();
}

void MyUpdateView::SltUpdate()
{
    const QString link = updateDownloadUrl();
    if (!link.isEmpty() && openLink_)
        openLink_(link);
    close();
}

void MyUpdateView::SltRetry()
{
    setState(1);
    setPage(0);
    // Started before the handler runs, so that even an answer given inside that call is held back.
    retryShown.start();
    if (retry_)
        retry_();
}
