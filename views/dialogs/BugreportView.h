#pragma once
// The bug-report dialog: e-mail, name, description and one attachment. Checks only
// that e-mail and name are filled; the service object validates, packs and sends.
#include <QDialog>
#include <QLabel>
#include <QMovie>
#include <functional>

#include "views/dialogs/IBugReportView.h"
#include "views/dialogs/BugreportViewForm.h"

class MyBugReportView : public QDialog, public Ui_BugReportView, public IBugReportView
{
    Q_OBJECT
public:
    explicit MyBugReportView(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MyBugReportView() override;

    void retranslate() { retranslateUi(this); }
    QString email() const override { return EmailEdit->text(); }
    QString name() const override { return NameEdit->text(); }
    QString content() const override { return textEdit->toPlainText(); }
    QString attachmentPath() const override { return annexPath; }
    void setProgress(int) override {}
    void showEmailError() override;
    void clearEmailError() override;
    void setSending(bool on) override;
    void setSendResult(int code) override;
    bool sendResult() const override { return sendPending; }
    /** The service's entry points (the controller sets them): send and stop for this view. */
    void setSendHandler(std::function<void(MyBugReportView*)> h) { send_ = std::move(h); }
    void setStopHandler(std::function<void(MyBugReportView*)> h) { stop_ = std::move(h); }
    void setFileFilter(const QString& filter) { fileFilter_ = filter; }
    /** The file dialog (replaceable for tests); returns the chosen path or empty. */
    void setFileAsker(std::function<QString(QWidget*)> asker) { askFile_ = std::move(asker); }
    bool isSendAnimationRunning() const { return loadingMovie && loadingMovie->state() == QMovie::Running; }

public slots:
    void SltAddAnnex();
    void SltReport();
    void SltStopReport();
    void SltContentEdit() {}
    void SltDeleteFile();
    void SltLineChanged(QString str);
    void SltTextChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void adjustForLanguage();

    bool sendPending = false;
    QString annexPath;
    QMovie* loadingMovie = nullptr;
    QLabel* loadingLabel = nullptr;
    QString annexName;
    std::function<void(MyBugReportView*)> send_, stop_;
    std::function<QString(QWidget*)> askFile_;
    QString fileFilter_;
};
