/*
 * Collects parts by pointer and renders them in the order added, so each must outlive the last
 * build.
 */
#pragma once
// A multipart body: its parts (not owned) between boundary lines.
#include <QList>

#include "services/mail/MimePart.h"

class MimeMultiPart : public MimePart
{
public:
    // The values index the table of type names in the .cpp file; keep both in the same order.
    enum MultiPartType { Mixed = 0, Digest = 1, Alternative = 2, Related = 3, Report = 4, Signed = 5, Encrypted = 6 };

    explicit MimeMultiPart(MultiPartType type = Related);

    void addPart(MimePart* part) { parts_.append(part); }
    const QList<MimePart*>& parts() const { return parts_; }
    void setKind(MultiPartType type);
    MultiPartType kind() const { return kind_; }
    QString boundary() const { return boundary_; }

    void buildContent() override;

private:
    QList<MimePart*> parts_;
    MultiPartType kind_ = Related;
};
