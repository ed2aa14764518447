#pragma once
// What the bug report needs of its dialog: the fields and the sending state.
#include <QString>

class IBugReportView
{
public:
    virtual ~IBugReportView() = default;
    virtual QString email() const = 0;
    virtual QString name() const = 0;
    virtual QString content() const = 0;
    virtual QString attachmentPath() const = 0;
    virtual void showEmailError() = 0;
    virtual void clearEmailError() = 0;
    /** 0 marks a send as pending, 1 clears the mark; other values change nothing. */
    virtual void setSendResult(int value) = 0;
    virtual bool sendResult() const = 0;
    virtual void setSending(bool sending) = 0;
    virtual void setProgress(int percent) = 0;
};
