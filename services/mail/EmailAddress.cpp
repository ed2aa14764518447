/*
 * Stores both texts unchanged; nothing is checked or encoded here.
 */
#include "services/mail/EmailAddress.h"

EmailAddress::EmailAddress(const QString& address, const QString& name, QObject* parent)
    : QObject(parent), name_(name), address_(address)
{
}
