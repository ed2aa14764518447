// The software-update view as the user meets it: its pages, sizes and buttons.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "services/LocalServers.h"
#include "support/Watchdog.h"
#include "services/update/RegApi.h"
#include "services/update/UpdateCheck.h"
#include "views/dialogs/UpdateServices.h"
#include "views/dialogs/UpdateView.h"

// Drives the update view through its setters, page changes and mouse clicks, then reads back what
// the widgets hold. The setters store a version, a message and a source for the notes, and a page
// change puts them on show, so the tests set values first and switch pages after. Sizes are
// checked at two interface scales, each inside a scope that restores the old factor. The last two
// tests work on the process-wide service seam and update check instead, and take the seam down
// again so that the next test starts without it.
TEST(UpdateView, FormStartsOnTheFailedPageAndTheViewOnTheBusyPage)
{
    QWidget plain;
    Ui_UpdateView form;
    form.setupUi(&plain);
    EXPECT_EQ(form.stackedWidget->currentIndex(), 3);
    EXPECT_EQ(form.FailedLabel->text(), QStringLiteral("Update check failed. Please try again later."));
    EXPECT_EQ(form.progressBar->minimum(), 0);
    EXPECT_EQ(form.progressBar->maximum(), 0);
    EXPECT_FALSE(form.progressBar->isTextVisible());
    EXPECT_EQ(form.UpdateButton->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form.OKButton->focusPolicy(), Qt::StrongFocus);

    // The scale is set before the view is built, and the expected sizes go through the same
    // factor: at 1.5 the view is 744 by 372 and the progress bar 426 by 24.
    for (double scale : {1.0, 1.5}) {
        ScaleScope s(scale);
        MyUpdateView view;
        EXPECT_EQ(view.stackedWidget->currentIndex(), 0);
        EXPECT_EQ(view.size(), QSize(atScale(496), atScale(248)));
        EXPECT_EQ(view.progressBar->size(), QSize(atScale(284), atScale(16)));
    }
}

TEST(UpdateView, PagesShowTheirTextsAtBothScales)
{
    for (double scale : {1.0, 1.5}) {
        ScaleScope s(scale);
        // One decimal gives the tags 1.0 and 1.5, so the second pass does not overwrite the
        // screenshots of the first.
        const QString tag = QString::number(scale, 'f', 1);
        MyUpdateView view;
        view.setRecordTextSource([] { return QStringLiteral("Faster RAW development.\nNew lens profiles."); });
        view.setNewestVersion(QStringLiteral("2.1.0.0"));
        EXPECT_EQ(view.stackedWidget->currentIndex(), 0);   // stored only
        view.show();
        view.setPage(1);
        // The page's layout settles through the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.size() == QSize(atScale(496), atScale(436)); }, 10000))
            << view.width() << "x" << view.height();
        EXPECT_EQ(view.LastLabel->text(), QStringLiteral("Newest Version:2.1.0.0"));
        EXPECT_TRUE(view.CurrentLabel->text().startsWith(QStringLiteral("Current Version:")));
        EXPECT_EQ(view.NewInfoBrowser->toPlainText(), QStringLiteral("Faster RAW development.\nNew lens profiles."));
        EXPECT_TRUE(textFits(view.LastLabel));
        EXPECT_TRUE(textFits(view.CurrentLabel));
        EXPECT_EQ(view.UpdateButton->size(), QSize(atScale(118), atScale(32)));
        EXPECT_TRUE(saveScreenshot(&view, "update_view_available_" + tag));

        // A message too long for one line at this width, so that the wrapping is really put to
        // use.
        view.setMessage(QStringLiteral("Other errors. Please contact our Customer Service Center. (-1048593)"));
        view.setPage(3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.size() == QSize(atScale(496), atScale(248)); }, 10000))
            << view.width() << "x" << view.height();
        EXPECT_TRUE(view.FailedLabel->wordWrap());
        // The height the wrapped text needs at the label's present width must not exceed the
        // height it has, or the last line would be cut off. textFits() measures a single line and
        // cannot tell this.
        EXPECT_LE(view.FailedLabel->heightForWidth(view.FailedLabel->width()), view.FailedLabel->height());
        EXPECT_TRUE(view.RetryButton->isVisible());
        EXPECT_TRUE(saveScreenshot(&view, "update_view_failed_" + tag));

        // With an empty message page 2 leaves its first label empty and shows the version in the
        // second. retranslate() then swaps this for the standard sentence and clears the version,
        // so the checks before it cannot be moved behind it.
        view.setMessage(QString());
        view.setPage(2);
        EXPECT_TRUE(view.NewestLabel->text().isEmpty());
        EXPECT_TRUE(view.PresentLabel->text().startsWith(QStringLiteral("Version:")));
        view.retranslate();
        EXPECT_EQ(view.NewestLabel->text(), QStringLiteral("You are using the latest version."));
        EXPECT_TRUE(view.PresentLabel->text().isEmpty());
    }
}

// Release notes come from the update service: markup in them is text, never links or images.
TEST(UpdateView, ReleaseNotesAreShownAsPlainText)
{
    // The notes mix tags with a line break. They must come back character for character, which
    // they could not if the browser had parsed them as markup.
    const QString notes = QStringLiteral("<b>New</b> <a href=\"file:///etc/passwd\">lens profiles</a>"
                                         "<img src=\"file:///etc/hostname\">\n<h1>big</h1>");
    MyUpdateView view;
    view.setRecordTextSource([&] { return notes; });
    view.setNewestVersion(QStringLiteral("2.1.0.0"));
    view.show();
    view.setPage(1);
    EXPECT_EQ(view.NewInfoBrowser->toPlainText(), notes);
    // In the browser's HTML a literal tag is written with its angle bracket escaped, so a raw
    // opening tag would be found only if the notes had become a real image or link.
    const QString html = view.NewInfoBrowser->toHtml();
    EXPECT_FALSE(html.contains(QStringLiteral("<img"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<a "))) << html.toStdString();
}

// The newest version and the messages come from outside too: markup in them is text, so no
// label loads the pictures (local files too) that it names.
TEST(UpdateView, VersionsAndMessagesAreShownAsPlainText)
{
    QTemporaryDir dir;
    // The picture is 1600 pixels high so that a label that loads it gets a size hint far above the
    // limit of 400 used below, while a few lines of text stay well under it.
    QImage big(1600, 1600, QImage::Format_RGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(dir.filePath(QStringLiteral("big.png"))));
    const QString markup = QStringLiteral("2.<img src=\"%1\">").arg(QUrl::fromLocalFile(dir.filePath("big.png")).toString());
    MyUpdateView view;
    view.setRecordTextSource([] { return QString(); });
    view.setNewestVersion(markup);
    view.setMessage(markup);
    view.show();
    for (int page : {1, 2, 3}) {
        view.setPage(page);
        // A page shows only some of these labels, so the hidden ones are passed over. The
        // comparison looks at the end of the text because a label may put its own words, such as
        // "Newest Version:", before the value.
        for (QLabel* label : {view.LastLabel, view.NewestLabel, view.FailedLabel}) {
            if (label->isVisible()) {
                EXPECT_TRUE(label->text().endsWith(markup)) << page;
                EXPECT_LT(label->sizeHint().height(), 400) << "page " << page << ": the picture was loaded";
            }
        }
    }
}

TEST(UpdateView, ButtonsCloseRetryAndOpenOnlyARealLink)
{
    MyUpdateView view;
    int retries = 0;
    QStringList opened;
    view.setRetryHandler([&] { ++retries; });
    view.setLinkOpener([&](const QString& l) { opened << l; });
    view.show();
    view.setPage(3);
    // Retry calls the handler and leaves the view open. The update and OK buttons hide it, which
    // is why the view is shown again before page 2 is tried.
    QTest::mouseClick(view.RetryButton, Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(view.isVisible());

    view.setPage(1);
    QTest::mouseClick(view.UpdateButton, Qt::LeftButton);   // no link known: nothing opened
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(view.isVisible());

    view.show();
    view.setPage(2);
    QTest::mouseClick(view.OKButton, Qt::LeftButton);
    EXPECT_FALSE(view.isVisible());
    view.setState(1);
    EXPECT_EQ(view.state(), 1);
}

TEST(UpdateView, ServicesAreInstalledBehindTheServiceObjectsSeam)
{
    installUpdateServices();
    EXPECT_NE(dynamic_cast<UpdateServiceSeam*>(&serviceSeam()), nullptr);
    MyUpdateView view;
    attachUpdateView(&view);
    EXPECT_EQ(updateCheck().view(), &view);
    // The check keeps a pointer to this local view, so the view is detached before it goes out of
    // scope.
    attachUpdateView(nullptr);
    setServiceSeam(nullptr);
}

// A check started from the update dialog is still waiting for its server when the program
// closes: the services' clean-up at close cancels it and joins its thread, as it does the
// start-up check's. The server holds its answer until the test opens its gate, the query's
// own time-outs lie far beyond the test, and a watchdog opens the gate if the clean-up waits.
TEST(UpdateView, CleanupAtCloseEndsACheckStartedFromTheDialog)
{
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("update-product-info")));
    // The server is steered by files under its root: the mode file beside the page makes it hold
    // the answer, and a file named "answer" opens the gate.
    for (const auto& file : {qMakePair(QStringLiteral("update.php"), QByteArray("<upd:Update/>")),
                             qMakePair(QStringLiteral("update.php.mode"), QByteArray("gate answer"))}) {
        QFile f(root.filePath(QStringLiteral("update-product-info/") + file.first));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.second);
    }
    const std::unique_ptr<ScriptServer> server = startWebServer(root.path());
    ASSERT_TRUE(server->ready()) << server->output().toStdString();
    const QByteArray oldHost = qgetenv("LUMARIS_UPDATE_HOST");
    const QByteArray oldPlain = qgetenv("LUMARIS_UPDATE_PLAIN_HTTP");
    qputenv("LUMARIS_UPDATE_HOST", QStringLiteral("127.0.0.1:%1").arg(server->port()).toUtf8());
    qputenv("LUMARIS_UPDATE_PLAIN_HTTP", "1");
    // Linux lists one directory per thread of the process here, so the number of entries is the
    // number of threads.
    auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    // Counted after the server is up and before the check starts, so that a difference later comes
    // from the check.
    const auto before = threads();

    installUpdateServices();
    ProductIdentity identity;
    identity.updateName = QStringLiteral("Lumaris");
    identity.version = QStringLiteral("1.0.0.0");
    identity.language = QStringLiteral("en");
    serviceSeam().identify(identity);
    RegSetTimeouts(30000, 600000, 600000);
    updateCheck().setArguments([] { return QStringList{QStringLiteral("LUM7")}; });
    updateCheck().setProxySource(nullptr);
    updateCheck().checkForUpdate(0);
    ASSERT_TRUE(updateCheck().isRunning());
    // The request must have reached the server first. Otherwise the clean-up might meet a check
    // that has not yet connected, and the wait for an answer would go untested.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(root.filePath(QStringLiteral("requests.log"))); }, 60000))
        << "no request came";

    testsupport::Watchdog held(std::chrono::seconds(60), [&] {
        QFile(root.filePath(QStringLiteral("answer"))).open(QIODevice::WriteOnly);
    });
    serviceSeam().cleanup();
    // A watchdog that has already fired means the clean-up came back only after the gate was
    // opened for it.
    EXPECT_FALSE(held.done()) << "the clean-up waited for the server's answer";
    EXPECT_FALSE(updateCheck().isRunning());
    // The count is polled rather than read once, since the system may list a finished thread for a
    // moment longer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return threads() == before; }, 60000))
        << threads() - before << " thread(s) left running";

    setServiceSeam(nullptr);
    qputenv("LUMARIS_UPDATE_HOST", oldHost);
    // A null value means the variable was not set before, which differs from set but empty, so it
    // is removed rather than set to an empty text.
    if (oldPlain.isNull())
        qunsetenv("LUMARIS_UPDATE_PLAIN_HTTP");
    else
        qputenv("LUMARIS_UPDATE_PLAIN_HTTP", oldPlain);
}
