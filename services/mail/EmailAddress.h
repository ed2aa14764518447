/*
 * Carries a mailbox's two texts for a message header. As a QObject it cannot be copied, so
 * messages hold pointers and it must outlive them.
 */
#pragma once
// One mailbox with an optional display name.
#include <QObject>
#include <QString>

class EmailAddress : public QObject
{
public:
    explicit EmailAddress(const QString& address = QString(), const QString& name = QString(),
                          QObject* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    QString address() const { return address_; }
    void setAddress(const QString& address) { address_ = address; }

private:
    QString name_;
    QString address_;
};
