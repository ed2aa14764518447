/*
 * Joins a bug-report dialog and the model in both directions. bind gives the dialog two handlers
 * that call the model, then hands the model a link object through which it reads and updates the
 * dialog. Both ends are held by QPointer, so a call that arrives after the other end is destroyed
 * does nothing or returns an empty value.
 */
#include "controller/BugReportViewLink.h"

#include "controller/TPartModel.h"
#include "views/dialogs/BugreportView.h"

#include <memory>

BugReportViewLink::BugReportViewLink(MyBugReportView* view) : dialog(view) {}

void BugReportViewLink::bind(TPartModel* model, MyBugReportView* view)
{
    if (!model)
        return;
    // The handlers need the link's address, and the move into the model empties `link`, so the
    // address is taken first. Moving a unique_ptr leaves the object where it is, so `raw` stays
    // valid while the model keeps the link.
    auto link = std::make_unique<BugReportViewLink>(view);
    IBugReportView* raw = link.get();
    if (view) {
        QPointer<TPartModel> guard(model);
        view->setSendHandler([guard, raw](MyBugReportView*) {
            if (guard)
                guard->sendBugReport(raw);
        });
        view->setStopHandler([guard, raw](MyBugReportView*) {
            if (guard)
                guard->stopBugReport(raw);
        });
    }
    model->adoptBugReportView(std::move(link));
}

QString BugReportViewLink::email() const { return dialog ? dialog->email() : QString(); }
QString BugReportViewLink::name() const { return dialog ? dialog->name() : QString(); }
QString BugReportViewLink::content() const { return dialog ? dialog->content() : QString(); }
QString BugReportViewLink::attachmentPath() const { return dialog ? dialog->attachmentPath() : QString(); }

void BugReportViewLink::showEmailError()
{
    if (dialog)
        dialog->showEmailError();
}

void BugReportViewLink::clearEmailError()
{
    if (dialog)
        dialog->clearEmailError();
}

void BugReportViewLink::setSendResult(int value)
{
    if (dialog)
        dialog->setSendResult(value);
}

// False means either a stored negative result or a dialog that is already gone; callers cannot
// tell the two apart.
bool BugReportViewLink::sendResult() const { return dialog && dialog->sendResult(); }

void BugReportViewLink::setSending(bool sending)
{
    if (dialog)
        dialog->setSending(sending);
}

void BugReportViewLink::setProgress(int percent)
{
    if (dialog)
        dialog->setProgress(percent);
}
