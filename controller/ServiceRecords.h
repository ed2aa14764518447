#pragma once
// Records handed to the update, statistics and mail services.
#include <QString>

/** The mail settings of every bug-report send. */
struct SmtpSettings
{
    QString host;
    int port = 465;
    bool ssl = true;
    QString user;       // login and sender address
    QString password;   // never logged
};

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

/** One bug report as the mail thread gets it (copied by value). */
struct BugReportParam
{
    void* receiver = nullptr;   // the TPartModel
    void* sender = nullptr;     // the view that asked; returned in every signal of the thread
    QString archive;            // the packed logs, native separators
    QString name;
    QString email;
    QString description;
    QString product;
    QString programFile;
    QString supportAddress;
};
