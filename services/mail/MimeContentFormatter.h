#pragma once
// Wraps encoded content into lines of at most `maxLength` characters.
#include <QObject>
#include <QString>

class MimeContentFormatter : public QObject
{
public:
    explicit MimeContentFormatter(int maxLength = 76);

    /** Base64 lines: a CR LF after every `maxLength` characters, none after the last.
     *  Quoted-printable: soft breaks ("=" CR LF) so that no line, its "=" included,
     *  passes `maxLength` and no "=XX" escape is split. */
    QString wrapLines(const QString& text, bool quotedPrintable = false) const;

    void setMaxLength(int length) { maxLength_ = length; }
    int maxLength() const { return maxLength_; }

private:
    int maxLength_;
};
