#pragma once
// The product identity handed to the update service.
#include <QString>

/** The product's identity for the update service's request library. */
struct ProductIdentity
{
    QString dataFolder;   // common data folder + "reg"
    QString appId;
    QString updateName;
    QString version;
    QString language;
    QString brand;
    QString reserved;
};
