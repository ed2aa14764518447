/*
 * Fills the about dialog on top of its form: two link labels are added, the texts, sizes and style
 * keys are set, and a click on a link opens its address. The version and the addresses are asked
 * of g_appData at the moment of use, with editionVersion() and empty addresses when there is none.
 * So updateLinks() only refreshes what is shown, and a click opens the address in force then, not
 * the possibly shortened text on the label.
 */
#include "views/dialogs/MyAboutView.h"

#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "gui/skin/DesignScale.h"
#include "gui/skin/SkinManager.h"
#include "views/dialogs/ClickLabel.h"

#include <QVBoxLayout>

namespace {QString version() { return g_appData ? g_appData->version : editionVersion(); }
QString supportUrl() { return g_appData ? g_appData->supportUrl : QString(); }
QString homeUrl() { return g_appData ? g_appData->homeUrl : QString(); }
}  // namespace

QString MyAboutView::linkText(const QString& address, const QString& shown)
{
    // Both texts go in with one arg() call: with two calls in a row, a "%20" inside the address
    // would be taken for a place marker by the second. Only a null `shown` falls back to the
    // address; an empty one stays empty.
    return QStringLiteral("<style> a {text-decoration: none;color:#5d75e5;} </style> <a href=\"%1\">%2")
        .arg(address.toHtmlEscaped(), (shown.isNull() ? address : shown).toHtmlEscaped());
}

void MyAboutView::setLink(ClickLabel* label, const QString& address)
{
    // A long address is shortened in the middle to fit the text column; the tip shows it whole.
    label->ensurePolished();
    // 246 design pixels: the 516 of the dialog less its two side margins of 32, the 150 of the
    // logo and 56 more.
    const int room = px(516 - 32 - 32 - 150 - 40 - 16);
    label->setText(linkText(address, label->fontMetrics().elidedText(address, Qt::ElideMiddle, room)));
    label->setToolTip(address);
}

MyAboutView::MyAboutView(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setupUi(this);
    supportLink = new ClickLabel(this);
    websiteLink = new ClickLabel(this);
    VersionNumLabel->setText(version());
    InfoLabel->setAlignment(Qt::AlignCenter | Qt::AlignBottom);
    for (ClickLabel* l : {supportLink, websiteLink})
        l->setStyleSheet(QStringLiteral("font-family:\"Segoe UI\";"));

    setFixedSize(px(516), px(396));
    // Keep these four insertions in this order: an index counts what was inserted before it, so
    // the gap at 2 has already moved the later items down by one when 4 is used.
    verticalLayout->insertSpacing(2, px(34));
    verticalLayout->insertWidget(4, supportLink);
    verticalLayout->insertSpacing(5, px(8));
    verticalLayout->insertWidget(7, websiteLink);
    verticalLayout_3->setContentsMargins(px(32), px(32), px(32), px(34));

    TitleLabel->setProperty(STYLE_KEY, "ABOUT_TITLE");
    VersionLabel->setProperty(STYLE_KEY, "ABOUT_VERSION");
    VersionNumLabel->setProperty(STYLE_KEY, "ABOUT_VERSION");
    SupportLabel->setProperty(STYLE_KEY, "ABOUT_SUPPORT");
    WebSiteLabel->setProperty(STYLE_KEY, "ABOUT_WEBSITE");
    InfoLabel->setProperty(STYLE_KEY, "ABOUT_INFO");
    supportLink->setProperty(STYLE_KEY, "ABOUT_LINK");
    websiteLink->setProperty(STYLE_KEY, "ABOUT_LINK");

    // Comes after the style keys, because setLink() polishes the label and measures the address
    // with its font.
    setLink(supportLink, supportUrl());
    setLink(websiteLink, homeUrl());

    const QPixmap logo = SkinManager::instance()->logoPixmap(SkinManager::LogoIcon);
    if (!logo.isNull())
        AboutIconLabel->setPixmap(
            logo.scaled(px(150), px(150), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    connect(supportLink, &ClickLabel::clicked, this, &MyAboutView::SltSupprotWeb);
    connect(websiteLink, &ClickLabel::clicked, this, &MyAboutView::SltWeb);
}

MyAboutView::~MyAboutView() = default;

void MyAboutView::updateLinks()
{
    VersionNumLabel->setText(version());
    setLink(supportLink, supportUrl());
    setLink(websiteLink, homeUrl());
}

void MyAboutView::retranslate()
{
    retranslateUi(this);
    // The form empties the version; the dialog shows it again at once.
    VersionNumLabel->setText(version());
}

void MyAboutView::SltSupprotWeb()
{
    openWebLink(supportUrl());
}

void MyAboutView::SltWeb()
{
    openWebLink(homeUrl());
}
