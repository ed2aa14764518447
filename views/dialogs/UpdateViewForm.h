/*
 * Builds the widgets and nested layouts of the update view and keeps a pointer to each, so that
 * the class inheriting them can reach them by name. setupUi creates everything once and ends by
 * calling retranslateUi, which writes the translatable texts and can be run again later. The order
 * in which setupUi adds the pages to the stack gives them the numbers that MyUpdateView::setPage
 * uses. Sizes here are unscaled design values; MyUpdateView sets its own scaled sizes for the
 * window, progress bar and buttons afterwards.
 */
#pragma once
// Widget tree of the software-update view: four pages in a stack (checking, update
// available, newest version, check failed).
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

// The pointers have no initial value, so none may be used before setupUi has run. Nothing is
// deleted here: the widgets and layouts end up below the widget given to setupUi and go with it
// through Qt's parent ownership, while each spacer belongs to the layout it was added to.
class Ui_UpdateView
{
public:
    // Outermost layout, holding just the stack; MyUpdateView gives it a bottom margin, which
    // therefore lies below the buttons of all pages.
    QVBoxLayout* verticalLayout_8;
    QStackedWidget* stackedWidget;
    QWidget* checkPage;
    QVBoxLayout* verticalLayout_13;
    QHBoxLayout* horizontalLayout;
    QVBoxLayout* verticalLayout_12;
    // Differs from IconLabel only in the case of its first letter: this one is on the checking
    // page, the other on the update page.
    QLabel* iconLabel;
    QSpacerItem* horizontalSpacer;
    QVBoxLayout* verticalLayout;
    QProgressBar* progressBar;
    QSpacerItem* verticalSpacer;
    QWidget* UpdatePage;
    // MyUpdateView inserts gaps into this layout by position, so adding, removing or moving one of
    // its rows means adapting those indexes too.
    QVBoxLayout* verticalLayout_7;
    QHBoxLayout* horizontalLayout_3;
    QVBoxLayout* verticalLayout_5;
    QLabel* IconLabel;
    QVBoxLayout* verticalLayout_6;
    QSpacerItem* verticalSpacer_2;
    QLabel* LastLabel;
    QLabel* CurrentLabel;
    QSpacerItem* verticalSpacer_3;
    QHBoxLayout* horizontalLayout_9;
    QTextBrowser* NewInfoBrowser;
    QHBoxLayout* horizontalLayout_5;
    QSpacerItem* horizontalSpacer_2;
    QPushButton* UpdateButton;
    QPushButton* SkipButton;
    QWidget* NewestPage;
    QVBoxLayout* verticalLayout_4;
    QHBoxLayout* horizontalLayout_2;
    QVBoxLayout* verticalLayout_3;
    QLabel* IconLabel_2;
    QVBoxLayout* verticalLayout_2;
    QSpacerItem* verticalSpacer_4;
    QLabel* NewestLabel;
    QLabel* PresentLabel;
    QSpacerItem* verticalSpacer_5;
    QSpacerItem* verticalSpacer_6;
    QHBoxLayout* horizontalLayout_7;
    QSpacerItem* horizontalSpacer_3;
    QPushButton* OKButton;
    QWidget* FailedPage;
    QVBoxLayout* verticalLayout_9;
    QHBoxLayout* horizontalLayout_4;
    QLabel* IconLabel_3;
    QLabel* FailedLabel;
    QSpacerItem* verticalSpacer_7;
    QHBoxLayout* horizontalLayout_10;
    QSpacerItem* horizontalSpacer_4;
    QPushButton* RetryButton;

    // Call once, on a widget that has no layout yet. Each page is built from the inside out: a row
    // or column is filled, then handed to the layout around it, and the finished page goes into
    // the stack.
    void setupUi(QWidget* UpdateView)
    {
        // A name the caller has already given the widget is kept.
        if (UpdateView->objectName().isEmpty())
            UpdateView->setObjectName(QString::fromUtf8("UpdateView"));
        // A starting size only: MyUpdateView fixes the window size as soon as it selects a page.
        UpdateView->resize(589, 475);
        // Passing the widget installs this as its layout. The inner layouts are created without a
        // parent and get one from addLayout.
        verticalLayout_8 = new QVBoxLayout(UpdateView);
        verticalLayout_8->setSpacing(0);
        verticalLayout_8->setObjectName(QString::fromUtf8("verticalLayout_8"));
        verticalLayout_8->setContentsMargins(0, 0, 0, 0);
        stackedWidget = new QStackedWidget(UpdateView);
        stackedWidget->setObjectName(QString::fromUtf8("stackedWidget"));

        // Created without a parent; adding it to the stack below makes the stack its owner.
        checkPage = new QWidget();
        checkPage->setObjectName(QString::fromUtf8("checkPage"));
        verticalLayout_13 = new QVBoxLayout(checkPage);
        verticalLayout_13->setSpacing(0);
        verticalLayout_13->setObjectName(QString::fromUtf8("verticalLayout_13"));
        verticalLayout_13->setContentsMargins(0, 0, 0, 0);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setSpacing(0);
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        verticalLayout_12 = new QVBoxLayout();
        verticalLayout_12->setSpacing(0);
        verticalLayout_12->setObjectName(QString::fromUtf8("verticalLayout_12"));
        // The order is left, top, right, bottom, and -1 leaves a side at its default. Here only
        // the left and top distances are fixed.
        verticalLayout_12->setContentsMargins(32, 30, -1, -1);
        iconLabel = new QLabel(checkPage);
        iconLabel->setObjectName(QString::fromUtf8("iconLabel"));
        verticalLayout_12->addWidget(iconLabel);
        horizontalLayout->addLayout(verticalLayout_12);
        // Takes up the spare width between logo and progress bar, keeping them at opposite sides
        // of the row.
        horizontalSpacer = new QSpacerItem(18, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);
        verticalLayout = new QVBoxLayout();
        verticalLayout->setSpacing(0);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setContentsMargins(-1, -1, 32, -1);
        progressBar = new QProgressBar(checkPage);
        progressBar->setObjectName(QString::fromUtf8("progressBar"));
        // With the minimum at its default of 0, a maximum of 0 turns the bar into Qt's busy
        // indicator, which moves without standing for an amount. The check therefore has no
        // progress to report.
        progressBar->setMaximum(0);
        progressBar->setValue(-1);
        progressBar->setTextVisible(false);
        verticalLayout->addWidget(progressBar);
        horizontalLayout->addLayout(verticalLayout);
        verticalLayout_13->addLayout(horizontalLayout);
        // Absorbs the height left over, so the row above stays at the top of the page.
        verticalSpacer = new QSpacerItem(20, 167, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout_13->addItem(verticalSpacer);
        // First page added, so it gets index 0, which setPage also uses as its fallback for
        // unknown numbers.
        stackedWidget->addWidget(checkPage);

        // Three rows from top to bottom: logo beside the two version lines, release notes,
        // buttons.
        UpdatePage = new QWidget();
        UpdatePage->setObjectName(QString::fromUtf8("UpdatePage"));
        verticalLayout_7 = new QVBoxLayout(UpdatePage);
        verticalLayout_7->setSpacing(0);
        verticalLayout_7->setObjectName(QString::fromUtf8("verticalLayout_7"));
        verticalLayout_7->setContentsMargins(0, 0, 0, 0);
        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setSpacing(0);
        horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
        verticalLayout_5 = new QVBoxLayout();
        verticalLayout_5->setSpacing(0);
        verticalLayout_5->setObjectName(QString::fromUtf8("verticalLayout_5"));
        verticalLayout_5->setContentsMargins(32, 25, 0, -1);
        IconLabel = new QLabel(UpdatePage);
        IconLabel->setObjectName(QString::fromUtf8("IconLabel"));
        verticalLayout_5->addWidget(IconLabel);
        horizontalLayout_3->addLayout(verticalLayout_5);
        verticalLayout_6 = new QVBoxLayout();
        verticalLayout_6->setSpacing(0);
        verticalLayout_6->setObjectName(QString::fromUtf8("verticalLayout_6"));
        verticalLayout_6->setContentsMargins(-1, 0, 32, 0);
        // This spacer and its twin below the labels grow equally, which centres the two version
        // lines vertically beside the logo.
        verticalSpacer_2 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout_6->addItem(verticalSpacer_2);
        LastLabel = new QLabel(UpdatePage);
        LastLabel->setObjectName(QString::fromUtf8("LastLabel"));
        LastLabel->setScaledContents(true);
        LastLabel->setWordWrap(false);
        verticalLayout_6->addWidget(LastLabel);
        CurrentLabel = new QLabel(UpdatePage);
        CurrentLabel->setObjectName(QString::fromUtf8("CurrentLabel"));
        CurrentLabel->setScaledContents(true);
        verticalLayout_6->addWidget(CurrentLabel);
        verticalSpacer_3 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout_6->addItem(verticalSpacer_3);
        horizontalLayout_3->addLayout(verticalLayout_6);
        // Shares the row's width 4 to 6 between logo and texts, as far as their minimum sizes
        // allow: a page 496 wide gives about 198 and 298. The numbers refer to positions, so the
        // logo column must stay first.
        horizontalLayout_3->setStretch(0, 4);
        horizontalLayout_3->setStretch(1, 6);
        verticalLayout_7->addLayout(horizontalLayout_3);
        horizontalLayout_9 = new QHBoxLayout();
        horizontalLayout_9->setSpacing(0);
        horizontalLayout_9->setObjectName(QString::fromUtf8("horizontalLayout_9"));
        horizontalLayout_9->setContentsMargins(32, -1, 32, -1);
        NewInfoBrowser = new QTextBrowser(UpdatePage);
        NewInfoBrowser->setObjectName(QString::fromUtf8("NewInfoBrowser"));
        horizontalLayout_9->addWidget(NewInfoBrowser);
        verticalLayout_7->addLayout(horizontalLayout_9);
        horizontalLayout_5 = new QHBoxLayout();
        horizontalLayout_5->setSpacing(18);
        horizontalLayout_5->setObjectName(QString::fromUtf8("horizontalLayout_5"));
        horizontalLayout_5->setContentsMargins(-1, -1, 32, 0);
        // Pushes both buttons to the right edge, up to the 32 margin that the notes above also
        // keep.
        horizontalSpacer_2 = new QSpacerItem(188, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_5->addItem(horizontalSpacer_2);
        UpdateButton = new QPushButton(UpdatePage);
        UpdateButton->setObjectName(QString::fromUtf8("UpdateButton"));
        // Neither tabbing nor clicking gives this button or SkipButton the keyboard focus, so the
        // space bar does not press them. OKButton and RetryButton keep the default policy.
        UpdateButton->setFocusPolicy(Qt::NoFocus);
        horizontalLayout_5->addWidget(UpdateButton);
        SkipButton = new QPushButton(UpdatePage);
        SkipButton->setObjectName(QString::fromUtf8("SkipButton"));
        SkipButton->setFocusPolicy(Qt::NoFocus);
        horizontalLayout_5->addWidget(SkipButton);
        verticalLayout_7->addLayout(horizontalLayout_5);
        // Index 1, the one page setPage makes taller (436 instead of 248), as it has the notes to
        // show.
        stackedWidget->addWidget(UpdatePage);

        // Same logo and text columns as the update page, but without notes and with a single
        // button.
        NewestPage = new QWidget();
        NewestPage->setObjectName(QString::fromUtf8("NewestPage"));
        verticalLayout_4 = new QVBoxLayout(NewestPage);
        verticalLayout_4->setSpacing(0);
        verticalLayout_4->setObjectName(QString::fromUtf8("verticalLayout_4"));
        verticalLayout_4->setContentsMargins(0, 0, 0, 0);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setSpacing(6);
        horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
        horizontalLayout_2->setContentsMargins(-1, -1, 0, -1);
        verticalLayout_3 = new QVBoxLayout();
        verticalLayout_3->setSpacing(0);
        verticalLayout_3->setObjectName(QString::fromUtf8("verticalLayout_3"));
        verticalLayout_3->setContentsMargins(32, 30, 0, -1);
        IconLabel_2 = new QLabel(NewestPage);
        IconLabel_2->setObjectName(QString::fromUtf8("IconLabel_2"));
        verticalLayout_3->addWidget(IconLabel_2);
        horizontalLayout_2->addLayout(verticalLayout_3);
        verticalLayout_2 = new QVBoxLayout();
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
        verticalLayout_2->setContentsMargins(-1, 0, 32, -1);
        verticalSpacer_4 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout_2->addItem(verticalSpacer_4);
        NewestLabel = new QLabel(NewestPage);
        NewestLabel->setObjectName(QString::fromUtf8("NewestLabel"));
        NewestLabel->setScaledContents(true);
        // Without wrapping, a message stays on one line unless it contains line breaks itself.
        NewestLabel->setWordWrap(false);
        verticalLayout_2->addWidget(NewestLabel);
        PresentLabel = new QLabel(NewestPage);
        PresentLabel->setObjectName(QString::fromUtf8("PresentLabel"));
        PresentLabel->setScaledContents(true);
        verticalLayout_2->addWidget(PresentLabel);
        verticalSpacer_5 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout_2->addItem(verticalSpacer_5);
        horizontalLayout_2->addLayout(verticalLayout_2);
        horizontalLayout_2->setStretch(0, 4);
        horizontalLayout_2->setStretch(1, 6);
        verticalLayout_4->addLayout(horizontalLayout_2);
        // Keeps the button row at the bottom, away from the logo and the texts.
        verticalSpacer_6 = new QSpacerItem(20, 208, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout_4->addItem(verticalSpacer_6);
        horizontalLayout_7 = new QHBoxLayout();
        horizontalLayout_7->setSpacing(0);
        horizontalLayout_7->setObjectName(QString::fromUtf8("horizontalLayout_7"));
        // OK ends 18 from the right edge, as Retry does on the failed page; the update page's
        // buttons end at 32.
        horizontalLayout_7->setContentsMargins(-1, -1, 18, 0);
        horizontalSpacer_3 = new QSpacerItem(338, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_7->addItem(horizontalSpacer_3);
        OKButton = new QPushButton(NewestPage);
        OKButton->setObjectName(QString::fromUtf8("OKButton"));
        horizontalLayout_7->addWidget(OKButton);
        verticalLayout_4->addLayout(horizontalLayout_7);
        // Index 2.
        stackedWidget->addWidget(NewestPage);

        FailedPage = new QWidget();
        FailedPage->setObjectName(QString::fromUtf8("FailedPage"));
        verticalLayout_9 = new QVBoxLayout(FailedPage);
        // No spacing is set for this layout, so the style's default applies between its rows,
        // unlike the 0 used on the other pages.
        verticalLayout_9->setObjectName(QString::fromUtf8("verticalLayout_9"));
        verticalLayout_9->setContentsMargins(0, 0, 0, 0);
        horizontalLayout_4 = new QHBoxLayout();
        horizontalLayout_4->setSpacing(0);
        horizontalLayout_4->setObjectName(QString::fromUtf8("horizontalLayout_4"));
        horizontalLayout_4->setContentsMargins(32, 30, 32, -1);
        IconLabel_3 = new QLabel(FailedPage);
        IconLabel_3->setObjectName(QString::fromUtf8("IconLabel_3"));
        horizontalLayout_4->addWidget(IconLabel_3);
        FailedLabel = new QLabel(FailedPage);
        FailedLabel->setObjectName(QString::fromUtf8("FailedLabel"));
        FailedLabel->setScaledContents(true);
        // A failure message can be longer than its column, and the window's width is fixed, so it
        // wraps instead of being cut off.
        FailedLabel->setWordWrap(true);
        horizontalLayout_4->addWidget(FailedLabel);
        horizontalLayout_4->setStretch(0, 4);
        horizontalLayout_4->setStretch(1, 6);
        verticalLayout_9->addLayout(horizontalLayout_4);
        verticalSpacer_7 = new QSpacerItem(20, 174, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout_9->addItem(verticalSpacer_7);
        horizontalLayout_10 = new QHBoxLayout();
        horizontalLayout_10->setSpacing(0);
        horizontalLayout_10->setObjectName(QString::fromUtf8("horizontalLayout_10"));
        horizontalLayout_10->setContentsMargins(-1, -1, 18, 0);
        horizontalSpacer_4 = new QSpacerItem(338, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_10->addItem(horizontalSpacer_4);
        RetryButton = new QPushButton(FailedPage);
        RetryButton->setObjectName(QString::fromUtf8("RetryButton"));
        horizontalLayout_10->addWidget(RetryButton);
        verticalLayout_9->addLayout(horizontalLayout_10);
        // Index 3. A new page belongs after this one; inserted earlier, it would shift the numbers
        // setPage relies on.
        stackedWidget->addWidget(FailedPage);

        verticalLayout_8->addWidget(stackedWidget);
        // Has to come after all widgets exist, since it writes to labels and buttons on every
        // page.
        retranslateUi(UpdateView);
        // The failed page is current when setupUi returns; MyUpdateView's constructor switches to
        // page 0 before anything is shown.
        stackedWidget->setCurrentIndex(3);
        // Connects slots named on_<object name>_<signal>, which is what the object names above
        // would serve. MyUpdateView's slots are named differently, so it connects its buttons
        // itself.
        QMetaObject::connectSlotsByName(UpdateView);
    }

    // Every text is looked up in the translation context "UpdateView"; renaming that context or
    // changing an English source text loses the existing translations.
    void retranslateUi(QWidget* UpdateView)
    {
        UpdateView->setWindowTitle(QCoreApplication::translate("UpdateView", "Software update", nullptr));
        iconLabel->setText(QString());
        IconLabel->setText(QString());
        // The version lines start empty because setPage(1) composes them from a translated caption
        // and a version.
        LastLabel->setText(QString());
        CurrentLabel->setText(QString());
        UpdateButton->setText(QCoreApplication::translate("UpdateView", "Update", nullptr));
        SkipButton->setText(QCoreApplication::translate("UpdateView", "Skip", nullptr));
        IconLabel_2->setText(QString());
        // A default text: setPage(2) puts the message from the update check in its place before
        // the page appears, and setPage(3) does the same for FailedLabel.
        NewestLabel->setText(QCoreApplication::translate("UpdateView", "You are using the latest version.", nullptr));
        PresentLabel->setText(QString());
        OKButton->setText(QCoreApplication::translate("UpdateView", "OK", nullptr));
        IconLabel_3->setText(QString());
        FailedLabel->setText(
            QCoreApplication::translate("UpdateView", "Update check failed. Please try again later.", nullptr));
        RetryButton->setText(QCoreApplication::translate("UpdateView", "Retry", nullptr));
    }
};

namespace Ui {
// Adds nothing to its base, merely offering the form under the usual Ui namespace; MyUpdateView
// inherits Ui_UpdateView directly.
class UpdateView : public Ui_UpdateView {};
}  // namespace Ui
