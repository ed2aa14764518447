/*
 * Builds the about dialog's labels and nested layouts on a widget supplied by the caller, then
 * fills in the captions. The local helper makes each label a child of that widget, while expanding
 * spacers push the blocks to their places. setupUi() has to run first, as it sets the pointers
 * that retranslateUi() uses; the latter can be repeated after a language change.
 */
#include "views/dialogs/AboutViewForm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// The object name is the handle by which style sheets and findChild() reach the label, so renaming
// one can lose its styling. `scaled` matters only when the label shows a picture, which is then
// stretched to the label's size.
QLabel* label(QWidget* view, const char* name, bool scaled)
{
    auto* l = new QLabel(view);
    l->setObjectName(QString::fromLatin1(name));
    l->setScaledContents(scaled);
    return l;
}
}  // namespace

// Meant to run once per widget: a widget holds one top-level layout, and a second call would
// create all labels again.
void Ui_AboutView::setupUi(QWidget* view)
{
    if (view->objectName().isEmpty())
        view->setObjectName(QStringLiteral("AboutView"));
    view->resize(526, 400);
    verticalLayout_3 = new QVBoxLayout(view);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setContentsMargins(32, 32, 32, 34);
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    // A margin of -1 counts as not set, which comes to 0 for a layout nested in another; only top
    // and right are widened here.
    verticalLayout_2->setContentsMargins(-1, 34, 40, -1);
    AboutIconLabel = label(view, "AboutIconLabel", false);
    verticalLayout_2->addWidget(AboutIconLabel);
    horizontalLayout_3->addLayout(verticalLayout_2);

    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(-1, 42, -1, -1);
    TitleLabel = label(view, "TitleLabel", true);
    verticalLayout->addWidget(TitleLabel);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(0);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    VersionLabel = label(view, "VersionLabel", false);
    horizontalLayout->addWidget(VersionLabel);
    VersionNumLabel = label(view, "VersionNumLabel", true);
    horizontalLayout->addWidget(VersionNumLabel);
    // Takes the spare width of the row, so the version caption and its number stay together on the
    // left.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    verticalLayout->addLayout(horizontalLayout);
    SupportLabel = label(view, "SupportLabel", true);
    verticalLayout->addWidget(SupportLabel);
    WebSiteLabel = label(view, "WebSiteLabel", true);
    verticalLayout->addWidget(WebSiteLabel);
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);
    horizontalLayout_3->addLayout(verticalLayout);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_2);
    verticalLayout_3->addLayout(horizontalLayout_3);

    verticalSpacer_2 = new QSpacerItem(20, 98, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_3->addItem(verticalSpacer_2);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalSpacer_3 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer_3);
    InfoLabel = label(view, "InfoLabel", true);
    horizontalLayout_2->addWidget(InfoLabel);
    horizontalSpacer_4 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer_4);
    verticalLayout_3->addLayout(horizontalLayout_2);

    // Comes after the last label is made, because the call uses the label pointers unchecked.
    retranslateUi(view);
    QMetaObject::connectSlotsByName(view);
}

void Ui_AboutView::retranslateUi(QWidget* view)
{
    view->setWindowTitle(QCoreApplication::translate("AboutView", "About"));
    AboutIconLabel->setText(QString());
    TitleLabel->setText(QCoreApplication::translate("AboutView", "Lumaris"));
    VersionLabel->setText(QCoreApplication::translate("AboutView", "Version:"));
    // Blanks the number, so whoever fills it in has to do so after this call and after each later
    // one.
    VersionNumLabel->setText(QString());
    SupportLabel->setText(QCoreApplication::translate("AboutView", "Support"));
    WebSiteLabel->setText(QCoreApplication::translate("AboutView", "Website"));
    InfoLabel->setText(QCoreApplication::translate("AboutView", "© 2026 Norvale Lumaris. All rights reserved."));
}
