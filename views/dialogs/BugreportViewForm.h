/*
 * Creates the bug-report dialog's widgets and stacks them in one column, with nested rows for the
 * sender, the attachment and the submit button. setupUi() builds everything on the widget it is
 * given and ends by calling retranslateUi(), which sets the captions and can be called again
 * later. The dialog class inherits the widget pointers and works on them directly, replacing
 * several of the sizes set here with scaled ones.
 */
#pragma once
// Widget tree of the bug-report dialog: prompt, e-mail and name, warning line,
// description, one attachment row and the submit button.
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "gui/controls/CPushButton.h"

class Ui_BugReportView
{
public:
    // None of these pointers has an initial value: they are valid only after setupUi(). The
    // widgets belong to the dialog and the nested layouts to the column, so nothing here deletes
    // them.
    QVBoxLayout* verticalLayout;
    QLabel* PromptLabel;
    QHBoxLayout* horizontalLayout;
    QLineEdit* EmailEdit;
    QLineEdit* NameEdit;
    QLabel* WarningLabel;
    QTextEdit* textEdit;
    QHBoxLayout* horizontalLayout_3;
    MyButton* AddButton;
    QLabel* PathLabel;
    QPushButton* CloseBtn;
    QSpacerItem* horizontalSpacer_2;
    QHBoxLayout* horizontalLayout_2;
    QSpacerItem* horizontalSpacer;
    QPushButton* SubmitButton;

    // To be called once per widget. The order of the addWidget() and addLayout() calls is the
    // order of the rows, and the dialog's constructor relies on it when it inserts gaps by
    // position.
    void setupUi(QWidget* BugReportView)
    {
        if (BugReportView->objectName().isEmpty())
            BugReportView->setObjectName(QString::fromUtf8("BugReportView"));
        BugReportView->resize(675, 484);
        BugReportView->setFocusPolicy(Qt::StrongFocus);
        verticalLayout = new QVBoxLayout(BugReportView);
        // No automatic gaps; the dialog inserts its own between the rows, and any spacing here
        // would be added to them.
        verticalLayout->setSpacing(0);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setContentsMargins(32, 27, 32, 18);
        PromptLabel = new QLabel(BugReportView);
        PromptLabel->setObjectName(QString::fromUtf8("PromptLabel"));
        PromptLabel->setFocusPolicy(Qt::StrongFocus);
        PromptLabel->setScaledContents(true);
        PromptLabel->setWordWrap(true);
        verticalLayout->addWidget(PromptLabel);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setSpacing(24);
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        EmailEdit = new QLineEdit(BugReportView);
        EmailEdit->setObjectName(QString::fromUtf8("EmailEdit"));
        horizontalLayout->addWidget(EmailEdit);
        NameEdit = new QLineEdit(BugReportView);
        NameEdit->setObjectName(QString::fromUtf8("NameEdit"));
        horizontalLayout->addWidget(NameEdit);
        // Shares the width 314 to 115. In a row of 452, 428 remain after the gap of 24, which
        // gives the e-mail about 313 and the name about 115.
        horizontalLayout->setStretch(0, 314);
        horizontalLayout->setStretch(1, 115);
        verticalLayout->addLayout(horizontalLayout);
        WarningLabel = new QLabel(BugReportView);
        WarningLabel->setObjectName(QString::fromUtf8("WarningLabel"));
        // Equal minimum and maximum fix the line's size, so the rows below do not jump when a
        // warning appears or goes. The 452 is the dialog's unscaled width of 516 less two margins
        // of 32.
        WarningLabel->setMinimumSize(QSize(452, 16));
        WarningLabel->setMaximumSize(QSize(452, 16));
        WarningLabel->setScaledContents(true);
        verticalLayout->addWidget(WarningLabel);
        textEdit = new QTextEdit(BugReportView);
        textEdit->setObjectName(QString::fromUtf8("textEdit"));
        verticalLayout->addWidget(textEdit);
        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
        AddButton = new MyButton(BugReportView);
        AddButton->setObjectName(QString::fromUtf8("AddButton"));
        // Tab skips the button, and clicking it leaves the cursor in the field being edited.
        AddButton->setFocusPolicy(Qt::NoFocus);
        horizontalLayout_3->addWidget(AddButton);
        PathLabel = new QLabel(BugReportView);
        PathLabel->setObjectName(QString::fromUtf8("PathLabel"));
        horizontalLayout_3->addWidget(PathLabel);
        CloseBtn = new QPushButton(BugReportView);
        CloseBtn->setObjectName(QString::fromUtf8("CloseBtn"));
        horizontalLayout_3->addWidget(CloseBtn);
        // Behind the buttons and the path, so the attachment row is packed to the left.
        horizontalSpacer_2 = new QSpacerItem(218, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_3->addItem(horizontalSpacer_2);
        verticalLayout->addLayout(horizontalLayout_3);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setSpacing(20);
        horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
        // Placed before the button, so Submit is pushed to the right edge.
        horizontalSpacer = new QSpacerItem(168, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(horizontalSpacer);
        SubmitButton = new QPushButton(BugReportView);
        SubmitButton->setObjectName(QString::fromUtf8("SubmitButton"));
        SubmitButton->setFocusPolicy(Qt::NoFocus);
        horizontalLayout_2->addWidget(SubmitButton);
        verticalLayout->addLayout(horizontalLayout_2);
        retranslateUi(BugReportView);
        // Connects only slots named on_<object>_<signal>. The dialog's slots are named otherwise,
        // so its constructor connects them by hand.
        QMetaObject::connectSlotsByName(BugReportView);
    }

    // Needs all widgets in place. It does not touch the three input fields, so typed text and
    // placeholders survive a language change.
    void retranslateUi(QWidget* BugReportView)
    {
        // The context "BugReportView" is part of the key for finding translations; the dialog's
        // own tr() calls look under its class name instead, so a text used in both places needs an
        // entry in each.
        BugReportView->setWindowTitle(QCoreApplication::translate("BugReportView", "Bug Report", nullptr));
        PromptLabel->setText(QCoreApplication::translate(
            "BugReportView",
            "Please report any questions you encountered during using this software. We will respond to you as "
            "soon as we receive the report.",
            nullptr));
        WarningLabel->setText(QString());
        AddButton->setText(QCoreApplication::translate("BugReportView", "Add attachment", nullptr));
        PathLabel->setText(QString());
        CloseBtn->setText(QString());
        SubmitButton->setText(QCoreApplication::translate("BugReportView", "Submit", nullptr));
    }
};

namespace Ui {
class BugReportView : public Ui_BugReportView {};
}  // namespace Ui
