// The bug-report dialog as the user meets it: the submit rule, the attachment row,
// the e-mail error and the sending state.
#include <QTest>
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "views/dialogs/BugreportView.h"

// Drives the bug-report dialog through its widgets and slots, with handlers set by the tests in
// place of real sending, stopping and file picking. Filled fields enable the submit button,
// reporting calls the send handler and disables the button again, and the end of sending enables
// it. The result code is kept apart from the button and is checked as a sequence, because one of
// its values leaves the earlier state alone.
TEST(BugreportView, SubmitNeedsEmailAndName)
{
    MyBugReportView view;
    EXPECT_FALSE(view.SubmitButton->isEnabled());
    EXPECT_EQ(view.EmailEdit->placeholderText(), QStringLiteral("Email"));
    struct Case { const char* email; const char* name; const char* text; bool enabled; };
    // Only e-mail and name count; the message may be empty. The last case shows that a single
    // space passes as filled in, so neither the blanks nor the form of the address are looked at
    // here.
    for (const Case c : {Case{"a@b.org", "Ann", "", true}, Case{"a@b.org", "", "words", false},
                         Case{"", "Ann", "words", false}, Case{" ", " ", "", true}}) {
        view.EmailEdit->setText(QString::fromUtf8(c.email));
        view.NameEdit->setText(QString::fromUtf8(c.name));
        view.textEdit->setPlainText(QString::fromUtf8(c.text));
        EXPECT_EQ(view.SubmitButton->isEnabled(), c.enabled) << c.email << "|" << c.name;
    }
    int sends = 0;
    view.setSendHandler([&](MyBugReportView* v) { EXPECT_EQ(v, &view); ++sends; });
    view.EmailEdit->setText(QStringLiteral("a@b.org"));
    view.SltReport();
    EXPECT_EQ(sends, 1);
    EXPECT_FALSE(view.SubmitButton->isEnabled());   // until a field is edited again
}

// The outer size and the add button follow the scale, while the warning label stays at 452 x 16 at
// both.
TEST(BugreportView, AttachmentRowAndErrorsAtBothScales)
{
    for (double scale : {1.0, 1.5}) {
        ScaleScope s(scale);
        const QString tag = QString::number(scale, 'f', 1);
        MyBugReportView view;
        QString chosen;
        // Captures the variable by reference, so the same handler first answers with an empty
        // path, which means cancelled, and later with a file.
        view.setFileAsker([&](QWidget*) { return chosen; });
        view.show();
        EXPECT_EQ(view.size(), QSize(atScale(516), atScale(396)));
        EXPECT_EQ(view.WarningLabel->size(), QSize(452, 16));

        view.SltAddAnnex();   // cancelled
        EXPECT_FALSE(view.PathLabel->isVisible());
        // The space and the folders matter: the row shows only the last part of the path, while
        // attachmentPath() keeps all of it.
        chosen = QStringLiteral("/tmp/screens/export failure.png");
        view.SltAddAnnex();
        EXPECT_EQ(view.attachmentPath(), chosen);
        EXPECT_EQ(view.PathLabel->text(), QStringLiteral("export failure.png"));
        EXPECT_TRUE(view.PathLabel->isVisible());
        EXPECT_TRUE(view.CloseBtn->isVisible());
        EXPECT_FALSE(view.AddButton->isEnabled());
        EXPECT_EQ(view.AddButton->size(), QSize(atScale(26), atScale(24)));

        view.EmailEdit->setText(QStringLiteral("not an address"));
        view.NameEdit->setText(QStringLiteral("Ann"));
        view.textEdit->setPlainText(QStringLiteral("The export stops at half."));
        view.showEmailError();
        // The warning's layout settles through the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return textFits(view.WarningLabel); }, 10000)) << "the warning is cut";
        EXPECT_EQ(view.WarningLabel->text(), QStringLiteral("Email Format is Incorrect."));
        EXPECT_TRUE(textFits(view.PathLabel));
        EXPECT_TRUE(saveScreenshot(&view, "bugreport_view_" + tag));
        const QImage shot = view.grab().toImage();
        // The middle of the field's left edge, in the view's coordinates; the grab has device
        // pixels, hence the factor.
        const QPoint onBorder = view.EmailEdit->mapTo(&view, QPoint(0, view.EmailEdit->height() / 2)) * shot.devicePixelRatio();
        EXPECT_EQ(QColor(shot.pixel(onBorder)), QColor(0xff, 0, 0));
        view.clearEmailError();
        EXPECT_TRUE(view.WarningLabel->text().isEmpty());
        EXPECT_EQ(view.EmailEdit->styleSheet(), QStringLiteral("border: 2px solid #b6b6b6;"));

        view.SltDeleteFile();
        EXPECT_TRUE(view.attachmentPath().isEmpty());
        EXPECT_FALSE(view.PathLabel->isVisible());
        EXPECT_EQ(view.AddButton->text(), QStringLiteral("Add Attachment"));
        EXPECT_TRUE(view.AddButton->isEnabled());
    }
}

TEST(BugreportView, SendingStateAndResultCodes)
{
    MyBugReportView view;
    EXPECT_FALSE(view.sendResult());
    struct Case { int code; bool pending; };
    // The order is part of the test: 0 sets the result, 1 clears it and 2 keeps what was there, so
    // 2 gives false at first and true after 0.
    for (const Case c : {Case{2, false}, Case{0, true}, Case{2, true}, Case{1, false}}) {
        view.setSendResult(c.code);
        EXPECT_EQ(view.sendResult(), c.pending) << c.code;
    }
    // Disabled by hand first, so the enabled state below can only come from the end of sending.
    view.SubmitButton->setEnabled(false);
    view.setSending(true);
    view.setSending(false);
    EXPECT_TRUE(view.SubmitButton->isEnabled());
    int stops = 0;
    view.setStopHandler([&](MyBugReportView*) { ++stops; });
    view.show();
    // Closing calls the stop handler even though sending has already ended.
    view.close();
    EXPECT_EQ(stops, 1);
}
