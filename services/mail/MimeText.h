/*
 * Keeps the caller's text in text_; buildContent() derives content_ from it, overwriting whatever
 * setContent() stored there.
 */
#pragma once
// A plain-text body part in UTF-8.
#include "services/mail/MimePart.h"

class MimeText : public MimePart
{
public:
    explicit MimeText(const QString& text = QString());

    void setText(const QString& text) { text_ = text; }
    QString text() const { return text_; }

    void buildContent() override;

private:
    QString text_;
};
