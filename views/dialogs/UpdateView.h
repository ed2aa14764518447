#pragma once
// The software-update view: shows the pages the update check chooses. Holds no update
// logic; its buttons close it, skip a version, open the download page or retry.
#include <QElapsedTimer>
#include <QWidget>
#include <functional>

#include "services/update/UpdateCheck.h"
#include "views/dialogs/UpdateViewForm.h"

class MyUpdateView : public QWidget, public Ui_UpdateView, public UpdatePageSink
{
    Q_OBJECT
public:
    explicit MyUpdateView(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MyUpdateView() override;

    void setPage(int page) override;
    void setNewestVersion(const QString& version) override { newestVersion = version; }
    void setMessage(const QString& text) override { pageMessage = text; }
    void setState(int busy) override { checking = busy != 0; }
    int state() const override { return checking ? 1 : 0; }
    void retranslate() { retranslateUi(this); }

    /** Where the release notes and a new check come from (the controller sets them;
     *  by default the request client's notes and no retry). */
    void setRecordTextSource(std::function<QString()> source) { recordText_ = std::move(source); }
    void setRetryHandler(std::function<void()> handler) { retry_ = std::move(handler); }
    /** How the download page is opened (default: the desktop's browser). */
    void setLinkOpener(std::function<void(const QString&)> opener) { openLink_ = std::move(opener); }

public slots:
    void SltOkBtn();
    void SltSkipVersion();
    void SltUpdate();
    void SltRetry();

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    QString runningVersion() const;

    QString newestVersion;
    QString pageMessage;
    // A retry keeps the checking page up a moment, so a fast answer does not look like none.
    QElapsedTimer retryShown;
    int pendingPage = -1;
    bool checking = false;
    std::function<QString()> recordText_;
    std::function<void()> retry_;
    std::function<void(const QString&)> openLink_;
};
