#pragma once
// Binds a bug-report dialog to the engine service object: the dialog's Submit and stop
// reach TPartModel, and the report reads and sets the dialog through IBugReportView.
#include "views/dialogs/IBugReportView.h"

#include <QPointer>

class MyBugReportView;
class TPartModel;

class BugReportViewLink : public IBugReportView
{
public:
    explicit BugReportViewLink(MyBugReportView* view);
    /** Makes `view` the model's registered dialog and routes its Submit and stop to the
     *  model. The link goes with the model or the next bind; the dialog may go first. */
    static void bind(TPartModel* model, MyBugReportView* view);

    QString email() const override;
    QString name() const override;
    QString content() const override;
    QString attachmentPath() const override;
    void showEmailError() override;
    void clearEmailError() override;
    void setSendResult(int value) override;
    bool sendResult() const override;
    void setSending(bool sending) override;
    void setProgress(int percent) override;

private:
    QPointer<MyBugReportView> dialog;
};
